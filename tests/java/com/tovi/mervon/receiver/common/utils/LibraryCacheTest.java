package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The per-user cache on each system's rules, played on Linux through
 * {@link FileSystemRules}: Linux (POSIX permissions and a handle on an open
 * folder), macOS before JDK 24 (the permissions, no handle) and Windows
 * (neither, and a loaded file that cannot be replaced or deleted). JVMs and
 * their class loaders are played too: each load records the digest of the
 * bytes it would have mapped, which must always be the library's.
 */
class LibraryCacheTest {
    static final byte[] LIBRARY = "not really a library, but the bytes must arrive".getBytes();
    static final String DIGEST = LibraryCache.sha256(LIBRARY);
    static final String PROPERTY = NativeLibraryLoader.FOLDER_PROPERTY;

    enum Os {
        LINUX(true, true),
        MACOS_BEFORE_JDK_24(true, false),
        WINDOWS(false, false);

        final boolean posix;
        final boolean openFolders;

        Os(boolean posix, boolean openFolders) {
            this.posix = posix;
            this.openFolders = openFolders;
        }
    }

    /** The JVMs of one machine: which files each has loaded, in which class loader. */
    static final class Machine {
        final Os os;
        final Set<Jvm> live = new HashSet<>();

        Machine(Os os) {
            this.os = os;
        }

        Jvm start() {
            Jvm jvm = new Jvm(this);
            live.add(jvm);
            return jvm;
        }

        boolean loadedAnywhere(Path file) {
            return live.stream().anyMatch(jvm -> jvm.loaded.containsKey(file.toString()));
        }
    }

    static final class Jvm {
        final Machine machine;
        // Path -> the class loader that holds it, as the JVM refuses a file to a second.
        final Map<String, Integer> loaded = new HashMap<>();
        final List<String> mappedDigests = new ArrayList<>();
        int loaders;

        Jvm(Machine machine) {
            this.machine = machine;
        }

        /** A class loader of this JVM, and the rules its loads go by. */
        Rules loader() {
            return new Rules(this, ++loaders);
        }

        /** A class loader collected: the JVM unloads its library. */
        void drop(Rules loader) {
            loaded.values().removeIf(owner -> owner == loader.id);
        }

        void kill() {
            machine.live.remove(this);
        }
    }

    static final class Rules extends FileSystemRules {
        final Jvm jvm;
        final int id;

        Rules(Jvm jvm, int id) {
            super(jvm.machine.os.posix, jvm.machine.os.openFolders);
            this.jvm = jvm;
            this.id = id;
        }

        @Override
        void load(String path) {
            Integer owner = jvm.loaded.get(path);
            if (owner != null && owner != id) {
                throw new UnsatisfiedLinkError(
                        "Native Library " + path + " already loaded in another classloader");
            }
            try {
                jvm.mappedDigests.add(LibraryCache.sha256(Files.readAllBytes(Paths.get(path))));
            } catch (IOException e) {
                throw new UnsatisfiedLinkError(e.toString());
            }
            jvm.loaded.put(path, id);
        }

        @Override
        void replace(Path temp, Path target) throws IOException {
            refuseLoaded(target);
            super.replace(temp, target);
        }

        @Override
        void delete(Path file) throws IOException {
            refuseLoaded(file);
            super.delete(file);
        }

        private void refuseLoaded(Path file) throws IOException {
            if (!posix() && jvm.machine.loadedAnywhere(file)) {
                throw new AccessDeniedException(file.toString());
            }
        }
    }

    static String load(Rules rules, Path parent) throws Exception {
        return load(rules, parent, false);
    }

    static String load(Rules rules, Path parent, boolean named) throws Exception {
        return new LibraryCache(rules, parent, named ? PROPERTY : "java.io.tmpdir", named, PROPERTY)
                .load(DIGEST, () -> LIBRARY.clone());
    }

    static Path cacheOf(Path parent) {
        return parent.resolve(LibraryCache.PREFIX + LibraryCache.userPart(System.getProperty("user.name")));
    }

    static List<String> namesIn(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    static long bytesUnder(Path folder) throws IOException {
        try (Stream<Path> all = Files.walk(folder)) {
            return all.filter(p -> Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS))
                    .mapToLong(p -> p.toFile().length())
                    .sum();
        }
    }

    static void assertOnlyRightBytesMapped(Jvm jvm) {
        assertFalse(jvm.mappedDigests.isEmpty());
        jvm.mappedDigests.forEach(digest -> assertEquals(DIGEST, digest));
    }

    @ParameterizedTest
    @EnumSource(Os.class)
    void oneCopyNamedByItsDigestIsWrittenOnceAndReusedWritingNothing(Os os, @TempDir Path parent)
            throws Exception {
        Machine machine = new Machine(os);
        String first = load(machine.start().loader(), parent);
        Path cache = cacheOf(parent);
        assertEquals(cache.resolve(LibraryCache.copyName(DIGEST, 0)).toString(), first);
        assertEquals(Collections.singletonList(cache.getFileName().toString()), namesIn(parent));
        assertEquals(Collections.singletonList(LibraryCache.copyName(DIGEST, 0)), namesIn(cache));
        if (os.posix) {
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(cache)));
            assertEquals("rw-------",
                    PosixFilePermissions.toString(Files.getPosixFilePermissions(Paths.get(first))));
        }
        Object inode = Files.readAttributes(Paths.get(first), "unix:ino").get("ino");
        long modified = Files.getLastModifiedTime(Paths.get(first)).toMillis();
        for (int start = 0; start < 3; start++) {
            Jvm jvm = machine.start();
            assertEquals(first, load(jvm.loader(), parent));
            assertOnlyRightBytesMapped(jvm);
        }
        assertEquals(inode, Files.readAttributes(Paths.get(first), "unix:ino").get("ino"));
        assertEquals(modified, Files.getLastModifiedTime(Paths.get(first)).toMillis());
        assertEquals(Collections.singletonList(LibraryCache.copyName(DIGEST, 0)), namesIn(cache));
    }

    /**
     * A copy altered in place is never loaded: it is replaced where the
     * system lets a file be replaced, and sidestepped for a new name beside
     * it where it does not (Windows, while a live JVM has it loaded).
     */
    @ParameterizedTest
    @EnumSource(Os.class)
    void aCopyAlteredInPlaceIsNeverLoaded(Os os, @TempDir Path parent) throws Exception {
        Machine machine = new Machine(os);
        Jvm holder = machine.start();
        Path copy = Paths.get(load(holder.loader(), parent));
        Files.write(copy, "altered".getBytes());
        Jvm next = machine.start();
        Path loaded = Paths.get(load(next.loader(), parent));
        assertOnlyRightBytesMapped(next);
        if (os.posix) {
            assertEquals(copy, loaded);
        } else {
            // The altered file is loaded by the live holder: it stays, beside the new one.
            assertEquals(cacheOf(parent).resolve(LibraryCache.copyName(DIGEST, 1)), loaded);
            holder.kill();
            next.kill();
            Jvm later = machine.start();
            assertEquals(copy, Paths.get(load(later.loader(), parent)));
            assertOnlyRightBytesMapped(later);
        }
    }

    /**
     * Class loaders of one JVM: each held at once takes a copy of its own,
     * numbered; once collected, their copies are reused, so the folder
     * holds no more copies than loaders held at once.
     */
    @ParameterizedTest
    @EnumSource(Os.class)
    void eachClassLoaderHeldAtOnceTakesACopyOfItsOwnReusedOnceDropped(Os os, @TempDir Path parent)
            throws Exception {
        Machine machine = new Machine(os);
        Jvm jvm = machine.start();
        for (int round = 0; round < 3; round++) {
            List<Rules> held = new ArrayList<>();
            Set<String> paths = new HashSet<>();
            for (int i = 0; i < 4; i++) {
                Rules loader = jvm.loader();
                held.add(loader);
                paths.add(load(loader, parent));
            }
            assertEquals(4, paths.size());
            held.forEach(jvm::drop);
        }
        assertOnlyRightBytesMapped(jvm);
        List<String> want = new ArrayList<>();
        for (int n = 0; n < 4; n++) {
            want.add(LibraryCache.copyName(DIGEST, n));
        }
        Collections.sort(want);
        assertEquals(want, namesIn(cacheOf(parent)));
    }

    /**
     * JVMs killed while writing leave temporary files in the cache folder,
     * which a later start removes; under Windows' rules too, with every
     * JVM's copy loaded while it lives, the folder keeps at most a few
     * library sizes however many JVMs came and went.
     */
    @ParameterizedTest
    @EnumSource(Os.class)
    void whatKilledJvmsLeaveStaysBounded(Os os, @TempDir Path parent) throws Exception {
        Machine machine = new Machine(os);
        Path cache = cacheOf(parent);
        Jvm previous = null;
        for (int jvm = 0; jvm < 40; jvm++) {
            if (jvm % 4 == 1) {
                // Killed half way through its write.
                Files.write(cache.resolve(LibraryCache.temporaryName()),
                        java.util.Arrays.copyOf(LIBRARY, LIBRARY.length / 2));
            }
            if (jvm % 7 == 3 && Files.exists(cache)) {
                // Killed with its file written but not yet moved.
                Files.write(cache.resolve(LibraryCache.temporaryName()), LIBRARY);
            }
            Jvm current = machine.start();
            load(current.loader(), parent);
            assertOnlyRightBytesMapped(current);
            // Two live at a time, the earlier one then killed.
            if (previous != null) {
                previous.kill();
            }
            previous = current;
        }
        assertTrue(bytesUnder(parent) <= 3L * LIBRARY.length, namesIn(cache).toString());
        assertTrue(namesIn(cache).stream().noneMatch(name -> name.startsWith(LibraryCache.TEMP_PREFIX)));
    }

    /**
     * Anything but a real folder of this user's closed to others at the
     * cache's name is never entered: the load takes a fresh private folder
     * of its own, removed once loaded (Linux keeps the library mapped), and
     * what was there is left as it was. A fifo is never waited on.
     */
    @Test
    void aForeignThingAtTheCachesNameSendsTheLoadToAPrivateFolderOfItsOwn(@TempDir Path parent)
            throws Exception {
        Path cache = cacheOf(parent);
        Path elsewhere = Files.createDirectory(parent.resolve("elsewhere"));
        Files.write(elsewhere.resolve(LibraryCache.copyName(DIGEST, 0)), "foreign".getBytes());
        Map<String, ThrowingRunnable> plants = new HashMap<>();
        Path probe = parent.resolve("probe");
        if (madeFifo(probe)) {
            Files.delete(probe);
            plants.put("a fifo", () -> madeFifo(cache));
        }
        plants.put("a link to a folder with a foreign library", () -> Files.createSymbolicLink(cache, elsewhere));
        plants.put("a file", () -> Files.write(cache, LIBRARY));
        plants.put("a folder open to others", () -> {
            Files.createDirectory(cache);
            Files.setPosixFilePermissions(cache, PosixFilePermissions.fromString("rwxr-xr-x"));
            Files.write(cache.resolve(LibraryCache.copyName(DIGEST, 0)), "foreign".getBytes());
        });
        for (Os os : Os.values()) {
            for (Map.Entry<String, ThrowingRunnable> plant : plants.entrySet()) {
                if (!os.posix && plant.getKey().equals("a folder open to others")) {
                    continue;
                }
                plant.getValue().run();
                Jvm jvm = new Machine(os).start();
                String loaded = assertTimeoutPreemptively(
                        Duration.ofSeconds(10), () -> load(jvm.loader(), parent), os + ", " + plant.getKey());
                assertTrue(Paths.get(loaded).getParent().getFileName().toString().startsWith(
                                   LibraryCache.ONCE_PREFIX),
                        os + ", " + plant.getKey() + ": " + loaded);
                assertOnlyRightBytesMapped(jvm);
                // Beside what was planted and elsewhere/, Windows keeps the
                // private folder of a DLL still loaded.
                List<String> left = namesIn(parent);
                assertEquals(os.posix ? 2 : 3, left.size(), os + ", " + plant.getKey() + ": left " + left);
                for (String name : left) {
                    if (!name.equals("elsewhere")) {
                        deleteTree(parent.resolve(name));
                    }
                }
            }
        }
        assertEquals(Collections.singletonList(LibraryCache.copyName(DIGEST, 0)), namesIn(elsewhere));
    }

    @Test
    void anotherUsersFolderAtTheCachesNameIsNeverEntered(@TempDir Path parent) throws Exception {
        assumeTrue(System.getProperty("user.name").equals("root"), "needs root to give a folder away");
        Path cache = Files.createDirectory(cacheOf(parent));
        Files.setPosixFilePermissions(cache, PosixFilePermissions.fromString("rwx------"));
        Files.write(cache.resolve(LibraryCache.copyName(DIGEST, 0)), "foreign".getBytes());
        for (Path owned : new Path[] {cache.resolve(LibraryCache.copyName(DIGEST, 0)), cache}) {
            Files.setAttribute(owned, "unix:uid", 65534, LinkOption.NOFOLLOW_LINKS);
            Files.setAttribute(owned, "unix:gid", 65534, LinkOption.NOFOLLOW_LINKS);
        }
        Jvm jvm = new Machine(Os.LINUX).start();
        String loaded = load(jvm.loader(), parent);
        assertNotEquals(cache, Paths.get(loaded).getParent());
        assertOnlyRightBytesMapped(jvm);
    }

    /**
     * A parent that others may write in without the sticky bit is used only
     * when the folder property names it, and even then a foreign thing at
     * the cache's name is an error rather than a private folder beside it
     * that others could swap too.
     */
    @ParameterizedTest
    @EnumSource(value = Os.class, names = {"LINUX", "MACOS_BEFORE_JDK_24"})
    void aParentOthersMayRenameInIsUsedOnlyWhenNamed(Os os, @TempDir Path root) throws Exception {
        Path parent = Files.createDirectory(root.resolve("shared"));
        Files.setPosixFilePermissions(parent, PosixFilePermissions.fromString("rwxrwxrwx"));
        Machine machine = new Machine(os);
        LibraryCache.Refused refused =
                assertThrows(LibraryCache.Refused.class, () -> load(machine.start().loader(), parent));
        assertTrue(refused.getMessage().contains("without the sticky bit")
                        && refused.getMessage().contains("-D" + PROPERTY + "=FOLDER"),
                refused.getMessage());
        assertEquals(Collections.emptyList(), namesIn(parent));

        Jvm jvm = machine.start();
        load(jvm.loader(), parent, true);
        assertOnlyRightBytesMapped(jvm);

        deleteTree(cacheOf(parent));
        if (madeFifo(cacheOf(parent))) {
            refused = assertThrows(
                    LibraryCache.Refused.class, () -> load(machine.start().loader(), parent, true));
            assertTrue(refused.getMessage().contains("-D" + PROPERTY + "=FOLDER"), refused.getMessage());
            assertEquals(Collections.singletonList(cacheOf(parent).getFileName().toString()), namesIn(parent));
        }
    }

    @Test
    void aJarWhoseLibraryDiffersFromItsDigestIsNotCached(@TempDir Path parent) {
        Jvm jvm = new Machine(Os.LINUX).start();
        IOException failure = assertThrows(IOException.class,
                () -> new LibraryCache(jvm.loader(), parent, "java.io.tmpdir", false, PROPERTY)
                              .load(LibraryCache.sha256("other".getBytes()), () -> LIBRARY.clone()));
        assertTrue(failure.getMessage().contains("the jar is damaged"), failure.getMessage());
        assertTrue(jvm.mappedDigests.isEmpty());
    }

    /**
     * The digest the cache names and checks copies by, against the JDK's
     * and FIPS 180-4's "abc": every length around the block and padding
     * boundaries, fed whole and in uneven pieces.
     */
    @Test
    void theDigestIsSha256() throws Exception {
        assertEquals("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                LibraryCache.sha256("abc".getBytes("US-ASCII")));
        java.util.Random random = new java.util.Random(42);
        for (int length : new int[] {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100_003}) {
            byte[] bytes = new byte[length];
            random.nextBytes(bytes);
            String want = hexOf(java.security.MessageDigest.getInstance("SHA-256").digest(bytes));
            assertEquals(want, LibraryCache.sha256(bytes), "length " + length);
            Sha256 pieces = new Sha256();
            for (int at = 0; at < length;) {
                int count = Math.min(length - at, 1 + random.nextInt(100));
                pieces.update(bytes, at, count);
                at += count;
            }
            assertEquals(want, pieces.hex(), "length " + length + " in pieces");
        }
    }

    static String hexOf(byte[] bytes) {
        StringBuilder hex = new StringBuilder();
        for (byte b : bytes) {
            hex.append(String.format("%02x", b & 0xff));
        }
        return hex.toString();
    }

    interface ThrowingRunnable {
        void run() throws Exception;
    }

    /**
     * Makes a fifo at PATH; false where this JVM cannot start a process, as
     * one run under a CPU emulator cannot (the host's JVM plants the fifos).
     */
    static boolean madeFifo(Path path) throws InterruptedException {
        Process process;
        try {
            process = new ProcessBuilder("mkfifo", path.toString()).inheritIO().start();
        } catch (IOException cannotStart) {
            return false;
        }
        assertEquals(0, process.waitFor(), "mkfifo " + path);
        return true;
    }

    /** Deletes PATH and what it holds, following no link. */
    static void deleteTree(Path path) throws IOException {
        if (Files.isDirectory(path, LinkOption.NOFOLLOW_LINKS)) {
            try (Stream<Path> entries = Files.list(path)) {
                for (Path entry : (Iterable<Path>) entries::iterator) {
                    deleteTree(entry);
                }
            }
        }
        Files.delete(path);
    }
}
