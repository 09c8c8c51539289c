package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.time.Duration;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What a sweep of the temporary folder removes, and what it leaves: a dead
 * JVM's folder goes, whatever process id it carries; anything the sweep
 * cannot be sure is one stays, and nothing is followed through a link or
 * waited on.
 */
class LeftoverSweepTest {
    private static final byte[] LIBRARY = CopyFolderTest.LIBRARY;
    private static final String LIBRARY_FILE = CopyFolderTest.LIBRARY_FILE;
    private static final String LOCK_FILE = CopyFolder.LOCK_FILE;
    // A process id that no JVM of this test has.
    private static final String GONE = PlatformNames.LIBRARY_NAME + "-999999999-";

    /** Makes something in the parent folder for a sweep to find among its leftovers. */
    interface Leftover {
        void make(Path parent) throws IOException;
    }

    static Stream<Arguments> leftovers() {
        return Stream.of(Arguments.of("a dead JVM's folder with its copy and lock file", true,
                                 (Leftover) parent -> deadFolder(parent, LIBRARY_FILE, LOCK_FILE)),
                Arguments.of("a dead JVM's folder with its lock file alone", true,
                        (Leftover) parent -> deadFolder(parent, LOCK_FILE)),
                Arguments.of("a folder whose JVM died before making its lock file", true,
                        (Leftover) parent -> deadFolder(parent)),
                Arguments.of("a dead JVM's folder named with this JVM's process id, as a"
                                + " restarted container's JVM has",
                        true,
                        (Leftover) parent
                        -> folder(parent,
                                PlatformNames.LIBRARY_NAME + "-" + ProcessHandle.current().pid()
                                        + "-1-1",
                                LIBRARY_FILE, LOCK_FILE)),
                Arguments.of("a dead JVM's folder named by an earlier release, with the process"
                                + " id alone",
                        true,
                        (Leftover) parent
                        -> folder(parent,
                                PlatformNames.LIBRARY_NAME + "-" + ProcessHandle.current().pid()
                                        + "-12345678",
                                LIBRARY_FILE, LOCK_FILE)),
                Arguments.of("a copy without a lock file, made long ago by an earlier release",
                        true,
                        (Leftover) parent
                        -> Files.setLastModifiedTime(deadFolder(parent, LIBRARY_FILE),
                                FileTime.fromMillis(
                                        System.currentTimeMillis() - TimeUnit.DAYS.toMillis(2)))),
                Arguments.of("a copy without a lock file, just made by an earlier release", false,
                        (Leftover) parent -> deadFolder(parent, LIBRARY_FILE)),
                Arguments.of("an unlocked folder of this JVM, whose other class loaders may be"
                                + " loading from it",
                        false,
                        (Leftover) parent
                        -> CopyFolder.create(LIBRARY, parent, true).lock().channel().close()),
                Arguments.of("a dead JVM's folder that also holds a file the loader never writes",
                        false,
                        (Leftover)
                                parent -> deadFolder(parent, LIBRARY_FILE, LOCK_FILE, "notes.txt")),
                Arguments.of("a link, named as the loader names folders, to a dead JVM's folder",
                        false,
                        (Leftover) parent
                        -> Files.createSymbolicLink(parent.resolve(GONE + "link"),
                                folder(parent, "elsewhere", LIBRARY_FILE, LOCK_FILE))),
                Arguments.of("a dead JVM's folder whose lock file is a link", false,
                        (Leftover) parent
                        -> Files.createSymbolicLink(
                                deadFolder(parent, LIBRARY_FILE).resolve(LOCK_FILE),
                                Files.createFile(parent.resolve("elsewhere.lock")))),
                Arguments.of("a dead JVM's folder whose lock file is a fifo, which would block"
                                + " its opening",
                        false,
                        (Leftover) parent
                        -> mkfifo(deadFolder(parent, LIBRARY_FILE).resolve(LOCK_FILE))),
                Arguments.of("a dead JVM's folder that other users may write in", false,
                        (Leftover) parent
                        -> Files.setPosixFilePermissions(
                                deadFolder(parent, LIBRARY_FILE, LOCK_FILE),
                                PosixFilePermissions.fromString("rwxrwxrwx"))),
                Arguments.of("a file named as the loader names folders", false,
                        (Leftover) parent -> Files.createFile(parent.resolve(GONE + "file"))),
                Arguments.of("another program's folder", false,
                        (Leftover) parent
                        -> fill(Files.createDirectory(parent.resolve("other-999999999-1")),
                                LIBRARY_FILE, LOCK_FILE)),
                Arguments.of(
                        "a dead JVM's folder owned by another user", false, (Leftover) parent -> {
                            Path folder = deadFolder(parent, LIBRARY_FILE, LOCK_FILE);
                            try {
                                Files.setOwner(folder,
                                        folder.getFileSystem()
                                                .getUserPrincipalLookupService()
                                                .lookupPrincipalByName("nobody"));
                            } catch (IOException e) {
                                assumeTrue(false, "cannot give a folder to another user: " + e);
                            }
                        }));
    }

    @ParameterizedTest(name = "{0}: removed {1}")
    @MethodSource("leftovers")
    void aSweepRemovesOnlyWhatDeadJvmsLeft(String name, boolean removed, Leftover leftover,
            @TempDir Path parent) throws IOException {
        // Made with this user's own permissions, whatever the umask.
        Files.setPosixFilePermissions(parent, PosixFilePermissions.fromString("rwx------"));
        leftover.make(parent);
        List<String> before = tree(parent);
        assertTimeoutPreemptively(Duration.ofSeconds(20),
                () -> LeftoverSweep.removeLeftovers(parent, Files.getOwner(parent)));
        assertEquals(removed ? Collections.emptyList() : before, tree(parent));
    }

    /** A file system that gives no handle to work relative to (a zip file) is left alone. */
    @Test
    void aFolderOfAFileSystemWithoutHandlesIsLeftAlone(@TempDir Path parent) throws IOException {
        URI zip = URI.create("jar:" + parent.resolve("temp.zip").toUri());
        try (FileSystem zipped = FileSystems.newFileSystem(
                     zip, Collections.singletonMap("create", "true"))) {
            Path root = zipped.getPath("/");
            fill(Files.createDirectory(root.resolve(GONE + "1")));
            LeftoverSweep.removeLeftovers(root, Files.getOwner(parent));
            assertEquals(Collections.singletonList(GONE + "1"), tree(root));
        }
    }

    /** The sweep after a load runs on a daemon thread of its own, which removes the leftovers. */
    @Test
    void aBackgroundSweepRemovesWhatDeadJvmsLeft(@TempDir Path parent) throws Exception {
        deadFolder(parent, LIBRARY_FILE, LOCK_FILE);
        LeftoverSweep.startInBackground(parent, Files.getOwner(parent));
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(LeftoverSweep.THREAD_NAME)) {
                assertEquals(true, thread.isDaemon());
                thread.join();
            }
        }
        assertEquals(Collections.emptyList(), tree(parent));
    }

    private static void mkfifo(Path fifo) throws IOException {
        try {
            assumeTrue(new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor() == 0,
                    "mkfifo failed");
        } catch (InterruptedException | IOException e) {
            assumeTrue(false, "no mkfifo: " + e);
        }
    }

    private static Path deadFolder(Path parent, String... files) throws IOException {
        return folder(parent, GONE + "1", files);
    }

    /** A folder of this user's alone, as the loader makes them. */
    private static Path folder(Path parent, String name, String... files) throws IOException {
        Path folder = fill(Files.createDirectory(parent.resolve(name)), files);
        Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwx------"));
        return folder;
    }

    private static Path fill(Path folder, String... files) throws IOException {
        for (String file : files) {
            Files.write(folder.resolve(file), LIBRARY);
        }
        return folder;
    }

    /** Every path under root, links not followed. */
    private static List<String> tree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            return paths.filter(p -> !p.equals(root))
                    .map(p -> root.relativize(p).toString())
                    .sorted()
                    .collect(Collectors.toList());
        }
    }
}
