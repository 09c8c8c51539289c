package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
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
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The loader's copy of the jar's library on both kinds of file system: with
 * POSIX permissions (Linux) and without them (Windows, played here on Linux
 * by taking the other branch, and by a deleter that refuses the loaded copy
 * as Windows does), and the removal of copies that JVMs now gone left behind.
 */
class NativeLibraryLoaderTest {
    private static final byte[] LIBRARY =
            "not really a library, but the bytes must arrive".getBytes();
    private static final String LIBRARY_FILE =
            System.mapLibraryName(NativeLibraryLoader.LIBRARY_NAME);
    // A process id that no JVM of this test has.
    private static final String GONE = NativeLibraryLoader.LIBRARY_NAME + "-999999999-";

    @ParameterizedTest(name = "posix: {0}")
    @ValueSource(booleans = {true, false})
    void theCopyLiesWithItsLockInANewFolder(boolean posix, @TempDir Path parent)
            throws IOException {
        NativeLibraryLoader.Copy copy =
                NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, posix);
        Path folder = copy.folder();
        assertEquals(parent, folder.getParent());
        assertTrue(folder.getFileName().toString().startsWith(NativeLibraryLoader.LIBRARY_NAME
                           + "-" + ProcessHandle.current().pid() + "-"),
                folder.toString());
        assertEquals(LIBRARY_FILE, copy.file.getFileName().toString());
        assertArrayEquals(LIBRARY, Files.readAllBytes(copy.file));
        assertEquals(Arrays.asList(NativeLibraryLoader.LOCK_FILE, LIBRARY_FILE).stream().sorted()
                             .collect(Collectors.toList()),
                namesIn(folder));
        assertTrue(copy.lock.isValid() && copy.lock.channel().isOpen());
        if (posix) {
            for (Path file : new Path[] {copy.file, copy.lockFile()}) {
                assertEquals("rw-------",
                        PosixFilePermissions.toString(Files.getPosixFilePermissions(file)));
            }
            assertEquals("rwx------",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(folder)));
        }
        NativeLibraryLoader.Copy second =
                NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, posix);
        assertFalse(second.folder().equals(folder), "two loads share a folder");
    }

    /** Linux always, and Windows for a copy that failed to load: gone at once. */
    @ParameterizedTest(name = "posix: {0}")
    @ValueSource(booleans = {true, false})
    void aCopyThatCanBeDeletedGoesAtOnceWithItsFolderAndLock(boolean posix, @TempDir Path parent)
            throws IOException {
        NativeLibraryLoader.Copy copy =
                NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, posix);
        NativeLibraryLoader.removeCopy(copy);
        assertEquals(Collections.emptyList(), namesIn(parent));
        assertFalse(copy.lock.channel().isOpen(), "the lock file stays open");
    }

    /**
     * Windows cannot delete a DLL that is loaded: the copy, its lock and its
     * folder stay while its JVM lives, a start of another JVM leaves them
     * alone then, nothing removes them at exit, and the first start after
     * the exit removes them. A second JVM plays the one that loaded the copy.
     */
    @Test
    void aCopyThatCannotBeDeletedGoesAtTheFirstStartAfterItsJvmEnds(@TempDir Path parent)
            throws Exception {
        Process run = startJvm(KeepUndeletableCopy.class, parent.toString());
        BufferedReader out = new BufferedReader(new InputStreamReader(run.getInputStream()));
        assertEquals("kept", out.readLine());
        List<String> kept = namesIn(parent);
        assertEquals(1, kept.size(), kept.toString());
        Path folder = parent.resolve(kept.get(0));
        List<String> inFolder = namesIn(folder);

        NativeLibraryLoader.removeLeftovers(parent, Files.getOwner(parent));
        assertEquals(inFolder, namesIn(folder), "a start removed the copy of a live JVM");

        run.getOutputStream().close();
        String printed = rest(out);
        assertEquals(0, run.waitFor(), printed);
        assertEquals(inFolder, namesIn(folder), "the copy went at exit after all");

        NativeLibraryLoader.removeLeftovers(parent, Files.getOwner(parent));
        assertEquals(Collections.emptyList(), namesIn(parent));
    }

    @Test
    void aCopyThatCannotBeWrittenLeavesNothingBehind(@TempDir Path parent) {
        InputStream failing = new InputStream() {
            @Override
            public int read() throws IOException {
                throw new IOException("read fails");
            }
        };
        for (boolean posix : new boolean[] {true, false}) {
            assertThrows(
                    IOException.class, () -> NativeLibraryLoader.extract(failing, parent, posix));
        }
        assertEquals(0, parent.toFile().list().length, Arrays.toString(parent.toFile().list()));
    }

    /** Makes something in the parent folder for a start to find among its leftovers. */
    interface Leftover {
        void make(Path parent) throws IOException;
    }

    static Stream<Arguments> leftovers() {
        return Stream.of(
                Arguments.of("a dead JVM's folder with its copy and lock file", true,
                        (Leftover) parent -> deadFolder(parent, LIBRARY_FILE,
                                NativeLibraryLoader.LOCK_FILE)),
                Arguments.of("a dead JVM's folder with its lock file alone", true,
                        (Leftover) parent -> deadFolder(parent, NativeLibraryLoader.LOCK_FILE)),
                Arguments.of("a folder whose JVM died before making its lock file", true,
                        (Leftover) parent -> deadFolder(parent)),
                Arguments.of("a copy without a lock file, made long ago by an earlier release",
                        true,
                        (Leftover) parent -> Files.setLastModifiedTime(
                                deadFolder(parent, LIBRARY_FILE),
                                FileTime.fromMillis(System.currentTimeMillis()
                                        - TimeUnit.DAYS.toMillis(2)))),
                Arguments.of("a copy without a lock file, just made by an earlier release", false,
                        (Leftover) parent -> deadFolder(parent, LIBRARY_FILE)),
                Arguments.of("an unlocked folder of this JVM, whose other class loaders may be"
                                + " loading from it",
                        false,
                        (Leftover) parent -> NativeLibraryLoader
                                                     .extract(new ByteArrayInputStream(LIBRARY),
                                                             parent, true)
                                                     .lock.channel()
                                                     .close()),
                Arguments.of("a dead JVM's folder that also holds a file the loader never writes",
                        false,
                        (Leftover) parent -> deadFolder(parent, LIBRARY_FILE,
                                NativeLibraryLoader.LOCK_FILE, "notes.txt")),
                Arguments.of("a link, named as the loader names folders, to a dead JVM's folder",
                        false,
                        (Leftover) parent -> Files.createSymbolicLink(
                                parent.resolve(GONE + "link"),
                                fill(Files.createDirectory(parent.resolve("elsewhere")),
                                        LIBRARY_FILE, NativeLibraryLoader.LOCK_FILE))),
                Arguments.of("a dead JVM's folder whose lock file is a link", false,
                        (Leftover) parent -> Files.createSymbolicLink(
                                deadFolder(parent, LIBRARY_FILE)
                                        .resolve(NativeLibraryLoader.LOCK_FILE),
                                Files.createFile(parent.resolve("elsewhere.lock")))),
                Arguments.of("a file named as the loader names folders", false,
                        (Leftover) parent -> Files.createFile(parent.resolve(GONE + "file"))),
                Arguments.of("another program's folder", false,
                        (Leftover) parent -> fill(
                                Files.createDirectory(parent.resolve("other-999999999-1")),
                                LIBRARY_FILE, NativeLibraryLoader.LOCK_FILE)),
                Arguments.of("a dead JVM's folder owned by another user", false,
                        (Leftover) parent -> {
                            Path folder = deadFolder(
                                    parent, LIBRARY_FILE, NativeLibraryLoader.LOCK_FILE);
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

    /**
     * A start removes what JVMs now gone left in the temporary folder, and
     * nothing else: a dead JVM's copy goes, anything the loader cannot be
     * sure is one stays.
     */
    @ParameterizedTest(name = "{0}: removed {1}")
    @MethodSource("leftovers")
    void aStartRemovesOnlyWhatDeadJvmsLeft(String name, boolean removed, Leftover leftover,
            @TempDir Path parent) throws IOException {
        leftover.make(parent);
        List<String> before = tree(parent);
        NativeLibraryLoader.removeLeftovers(parent, Files.getOwner(parent));
        assertEquals(removed ? Collections.emptyList() : before, tree(parent));
    }

    private static Path deadFolder(Path parent, String... files) throws IOException {
        return fill(Files.createDirectory(parent.resolve(GONE + "1")), files);
    }

    private static Path fill(Path folder, String... files) throws IOException {
        for (String file : files) {
            Files.write(folder.resolve(file), LIBRARY);
        }
        return folder;
    }

    private static List<String> namesIn(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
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

    private static Process startJvm(Class<?> main, String... args) throws IOException {
        String classPath = Stream.of(NativeLibraryLoader.class, NativeLibraryLoaderTest.class)
                                   .map(c -> {
                                       try {
                                           return Paths
                                                   .get(c.getProtectionDomain()
                                                                   .getCodeSource()
                                                                   .getLocation()
                                                                   .toURI())
                                                   .toString();
                                       } catch (java.net.URISyntaxException e) {
                                           throw new IllegalStateException(e);
                                       }
                                   })
                                   .distinct()
                                   .reduce((a, b) -> a + File.pathSeparator + b)
                                   .get();
        Path java = Paths.get(System.getProperty("java.home"), "bin", "java");
        List<String> command = new ArrayList<>(
                Arrays.asList(java.toString(), "-cp", classPath, main.getName()));
        command.addAll(Arrays.asList(args));
        try {
            return new ProcessBuilder(command).redirectErrorStream(true).start();
        } catch (IOException e) {
            // A JVM run by qemu-user cannot start another without binfmt_misc.
            assumeTrue(false, "cannot start a second JVM here: " + e.getMessage());
            throw e;
        }
    }

    private static String rest(BufferedReader out) throws IOException {
        return out.lines().collect(Collectors.joining("\n"));
    }

    /**
     * Extracts without POSIX permissions, as on Windows, fails to delete the
     * copy as Windows fails for a loaded DLL, says so, and exits when its
     * standard input ends.
     */
    static final class KeepUndeletableCopy {
        private KeepUndeletableCopy() {}

        public static void main(String[] args) throws IOException {
            NativeLibraryLoader.Copy copy = NativeLibraryLoader.extract(
                    new ByteArrayInputStream(LIBRARY), Paths.get(args[0]), false);
            NativeLibraryLoader.removeCopy(copy, file -> {
                throw new FileSystemException(file.toString(), null, "in use by a process");
            });
            System.out.println(Files.exists(copy.file) ? "kept" : "deleted");
            System.out.flush();
            while (System.in.read() >= 0) {
                // Lives until the test closes its input.
            }
        }
    }
}
