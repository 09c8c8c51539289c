package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The loader's copy of the jar's library on both kinds of file system: with
 * POSIX permissions (Linux) and without them (Windows, played here on Linux
 * by taking the other branch).
 */
class NativeLibraryLoaderTest {
    private static final byte[] LIBRARY =
            "not really a library, but the bytes must arrive".getBytes();

    @ParameterizedTest(name = "posix: {0}")
    @ValueSource(booleans = {true, false})
    void theCopyLiesAloneInANewFolder(boolean posix, @TempDir Path parent) throws IOException {
        Path copy = NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, posix);
        Path folder = copy.getParent();
        assertEquals(parent, folder.getParent());
        assertEquals(System.mapLibraryName(NativeLibraryLoader.LIBRARY_NAME),
                copy.getFileName().toString());
        assertArrayEquals(LIBRARY, Files.readAllBytes(copy));
        try (Stream<Path> inFolder = Files.list(folder)) {
            assertEquals(1, inFolder.count());
        }
        if (posix) {
            assertEquals("rwx------",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(folder)));
            assertEquals("rw-------",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(copy)));
        }
        Path second = NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, posix);
        assertFalse(second.getParent().equals(folder), "two loads share a folder");
    }

    @Test
    void withPosixPermissionsTheCopyAndItsFolderGoAtOnce(@TempDir Path parent) throws IOException {
        Path copy = NativeLibraryLoader.extract(new ByteArrayInputStream(LIBRARY), parent, true);
        NativeLibraryLoader.removeCopy(copy, true);
        try (Stream<Path> left = Files.list(parent)) {
            assertEquals(0, left.count());
        }
    }

    /**
     * Windows cannot delete a DLL that is loaded: the copy and its folder stay
     * until the JVM exits, and go then. A second JVM plays that run.
     */
    @Test
    void withoutPosixPermissionsTheCopyAndItsFolderGoAtExit(@TempDir Path parent) throws Exception {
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
        Process run;
        try {
            run = new ProcessBuilder(java.toString(), "-cp", classPath,
                    ExtractWithoutPosix.class.getName(), parent.toString())
                          .redirectErrorStream(true)
                          .start();
        } catch (IOException e) {
            // A JVM run by qemu-user cannot start another without binfmt_misc.
            assumeTrue(false, "cannot start a second JVM here: " + e.getMessage());
            return;
        }
        String printed;
        try (InputStream out = run.getInputStream()) {
            printed = new String(readAll(out)).trim();
        }
        assertEquals(0, run.waitFor(), printed);
        assertEquals("left until exit", printed);
        try (Stream<Path> left = Files.list(parent)) {
            assertEquals(0, left.count());
        }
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

    private static byte[] readAll(InputStream in) throws IOException {
        java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
        byte[] buffer = new byte[4096];
        for (int n; (n = in.read(buffer)) > 0;) {
            all.write(buffer, 0, n);
        }
        return all.toByteArray();
    }

    /** Extracts and removes as on Windows, reports what is left, and exits. */
    static final class ExtractWithoutPosix {
        private ExtractWithoutPosix() {}

        public static void main(String[] args) throws IOException {
            Path copy = NativeLibraryLoader.extract(
                    new ByteArrayInputStream(LIBRARY), Paths.get(args[0]), false);
            NativeLibraryLoader.removeCopy(copy, false);
            System.out.println(Files.exists(copy) && Files.exists(copy.getParent())
                            ? "left until exit"
                            : "gone at once");
        }
    }
}
