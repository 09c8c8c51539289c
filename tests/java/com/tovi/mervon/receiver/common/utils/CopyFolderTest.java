package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The copy's folder on both kinds of file system: with POSIX permissions
 * (Linux) and without them (Windows, played here on Linux by taking the
 * other branch, and by a deleter that refuses the loaded copy as Windows
 * does), and a folder that another user swaps for a link.
 */
class CopyFolderTest {
    static final byte[] LIBRARY = "not really a library, but the bytes must arrive".getBytes();
    static final String LIBRARY_FILE = System.mapLibraryName(PlatformNames.LIBRARY_NAME);

    @ParameterizedTest(name = "posix: {0}")
    @ValueSource(booleans = {true, false})
    void theCopyLiesWithItsLockInANewFolderNamedByItsJvm(boolean posix, @TempDir Path parent)
            throws IOException {
        CopyFolder copy = CopyFolder.create(LIBRARY, parent, posix);
        Path folder = copy.folder();
        assertEquals(parent, folder.getParent());
        assertTrue(folder.getFileName().toString().startsWith(PlatformNames.LIBRARY_NAME + "-"
                           + ProcessHandle.current().pid() + "-" + startTicks() + "-"),
                folder.toString());
        assertEquals(LIBRARY_FILE, copy.file().getFileName().toString());
        assertArrayEquals(LIBRARY, Files.readAllBytes(copy.file()));
        assertEquals(Arrays.asList(CopyFolder.LOCK_FILE, LIBRARY_FILE)
                             .stream()
                             .sorted()
                             .collect(Collectors.toList()),
                namesIn(folder));
        assertTrue(copy.lock().isValid() && copy.lock().channel().isOpen());
        assertTrue(copy.stillAtItsPath());
        if (posix) {
            for (Path file : new Path[] {copy.file(), copy.lockFile()}) {
                assertEquals("rw-------",
                        PosixFilePermissions.toString(Files.getPosixFilePermissions(file)));
            }
            assertEquals("rwx------",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(folder)));
            assertEquals(Files.getOwner(folder), copy.owner());
        }
        CopyFolder second = CopyFolder.create(LIBRARY, parent, posix);
        assertFalse(second.folder().equals(folder), "two loads share a folder");
    }

    /** Linux always, and Windows for a copy that failed to load: gone at once. */
    @ParameterizedTest(name = "posix: {0}")
    @ValueSource(booleans = {true, false})
    void aCopyThatCanBeDeletedGoesAtOnceWithItsFolderAndLock(boolean posix, @TempDir Path parent)
            throws IOException {
        CopyFolder copy = CopyFolder.create(LIBRARY, parent, posix);
        copy.remove();
        assertEquals(Collections.emptyList(), namesIn(parent));
        assertFalse(copy.lock().channel().isOpen(), "the lock file stays open");
    }

    /**
     * Another user, in a temporary folder without the sticky bit, swaps the
     * copy's folder for a link to a folder of this user's elsewhere that
     * holds a library of that name: the copy is known not to be at its path
     * any more, and removing it deletes nothing through the link.
     */
    @Test
    void aFolderSwappedForALinkIsKnownAndNothingIsDeletedThroughIt(@TempDir Path parent)
            throws IOException {
        Path elsewhere = Files.createDirectories(parent.resolve("app/native"));
        Files.write(elsewhere.resolve(LIBRARY_FILE), LIBRARY);
        Files.write(elsewhere.resolve(CopyFolder.LOCK_FILE), LIBRARY);
        CopyFolder copy = CopyFolder.create(LIBRARY, parent, true);
        Path moved = parent.resolve("moved");
        Files.move(copy.folder(), moved, StandardCopyOption.ATOMIC_MOVE);
        Files.createSymbolicLink(copy.folder(), elsewhere);

        assertFalse(copy.stillAtItsPath());
        copy.remove();
        assertEquals(Arrays.asList(CopyFolder.LOCK_FILE, LIBRARY_FILE), namesIn(elsewhere));
        assertTrue(Files.isSymbolicLink(copy.folder()), "the link was removed");
        assertEquals(Collections.emptyList(), namesIn(moved), "the copy was not removed");
    }

    /**
     * A copy that cannot be written (a full disk) leaves nothing, and names
     * the user whose dead JVMs' folders may be swept to make room.
     */
    @Test
    void aCopyThatCannotBeWrittenLeavesNothingBehind(@TempDir Path parent) throws IOException {
        for (boolean posix : new boolean[] {true, false}) {
            CopyFolder.NotWritten failure = assertThrows(
                    CopyFolder.NotWritten.class, () -> CopyFolder.create(parent, posix, file -> {
                        throw new IOException("No space left on device");
                    }));
            assertEquals("No space left on device", failure.failure().getMessage());
            assertEquals(Files.getOwner(parent), failure.owner);
        }
        assertEquals(Collections.emptyList(), namesIn(parent));
    }

    /**
     * Windows cannot delete a DLL that is loaded: the copy, its lock and its
     * folder stay while its JVM lives, a sweep of another JVM leaves them
     * alone then, nothing removes them at exit, and the first sweep after
     * the exit removes them. A second JVM plays the one that loaded the copy.
     */
    @Test
    void aCopyThatCannotBeDeletedGoesAtTheFirstSweepAfterItsJvmEnds(@TempDir Path parent)
            throws Exception {
        Process run = startJvm(KeepUndeletableCopy.class, parent.toString());
        BufferedReader out = new BufferedReader(new InputStreamReader(run.getInputStream()));
        assertEquals("kept", out.readLine());
        List<String> kept = namesIn(parent);
        assertEquals(1, kept.size(), kept.toString());
        Path folder = parent.resolve(kept.get(0));
        List<String> inFolder = namesIn(folder);

        LeftoverSweep.removeLeftovers(parent, Files.getOwner(parent));
        assertEquals(inFolder, namesIn(folder), "a sweep removed the copy of a live JVM");

        run.getOutputStream().close();
        String printed = out.lines().collect(Collectors.joining("\n"));
        assertEquals(0, run.waitFor(), printed);
        assertEquals(inFolder, namesIn(folder), "the copy went at exit after all");

        LeftoverSweep.removeLeftovers(parent, Files.getOwner(parent));
        assertEquals(Collections.emptyList(), namesIn(parent));
    }

    /** The start of this process in clock ticks since boot, as Linux gives it. */
    static String startTicks() throws IOException {
        String stat = new String(Files.readAllBytes(Paths.get("/proc/self/stat")));
        return stat.substring(stat.lastIndexOf(')') + 2).split(" ")[19];
    }

    static List<String> namesIn(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.map(p -> p.getFileName().toString())
                    .sorted()
                    .collect(Collectors.toList());
        }
    }

    private static Process startJvm(Class<?> main, String... args) throws IOException {
        String classPath = Stream.of(CopyFolder.class, CopyFolderTest.class)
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
        List<String> command =
                new ArrayList<>(Arrays.asList(java.toString(), "-cp", classPath, main.getName()));
        command.addAll(Arrays.asList(args));
        try {
            return new ProcessBuilder(command).redirectErrorStream(true).start();
        } catch (IOException e) {
            // A JVM run by qemu-user cannot start another without binfmt_misc.
            assumeTrue(false, "cannot start a second JVM here: " + e.getMessage());
            throw e;
        }
    }

    /**
     * Makes a copy without POSIX permissions, as on Windows, fails to delete
     * it as Windows fails for a loaded DLL, says so, and exits when its
     * standard input ends.
     */
    static final class KeepUndeletableCopy {
        private KeepUndeletableCopy() {}

        public static void main(String[] args) throws IOException {
            CopyFolder copy = CopyFolder.create(LIBRARY, Paths.get(args[0]), false);
            copy.remove((folder, file) -> {
                throw new FileSystemException(file, null, "in use by a process");
            });
            System.out.println(Files.exists(copy.file()) ? "kept" : "deleted");
            System.out.flush();
            while (System.in.read() >= 0) {
                // Lives until the test closes its input.
            }
        }
    }
}
