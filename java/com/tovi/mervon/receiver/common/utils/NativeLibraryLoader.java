package com.tovi.mervon.receiver.common.utils;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Finds and loads the native library for {@link Base64TeaJniUtils}.
 *
 * <p>The ways, in order: the file named by {@value #PATH_PROPERTY}, alone
 * when it is set; else the first library of its name in the absolute folders
 * of {@code java.library.path}; else the jar's copy for this platform,
 * written into a private folder, loaded and removed. The project's
 * docs/building.md ("How the class finds its library") describes each, and
 * what of a copy may remain and until when; the methods below carry the
 * reasons. When no way works, one {@link UnsatisfiedLinkError} names every
 * way tried and why it failed; any other failure of loading, a security
 * manager's refusal included, also reaches the caller as an
 * UnsatisfiedLinkError.
 *
 * <p>A library that loads must give a known token under key words other
 * than 0, 0, 0 before it is accepted. A JVM cannot unload a library, and a
 * library of the same name that is not this one (without the native methods,
 * or another version whose tokens differ) would keep answering them, so such
 * a library is refused with an error that names it rather than passed over.
 * A build with another default key gives the same known token and is taken:
 * a deployment may put its own build, with its own key, on
 * {@code java.library.path}.
 */
final class NativeLibraryLoader {
    static final String LIBRARY_NAME = "algorithmHttpIotEndDecMervon";
    static final String PATH_PROPERTY =
            "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library";
    static final String FOLDER_PROPERTY =
            "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.tmpdir";

    // The token of encrypt("42", 1, 2, 3): key words other than 0, 0, 0, so
    // that the answer does not depend on the default key of the build.
    private static final String KNOWN_NUMBER = "42";
    private static final String KNOWN_TOKEN = "sZl2jWFwgEI=";

    // The jar's platform folders are named as JNA names them: os.arch itself
    // but for the names below. Every row of the build's table of platforms
    // (cmake/platforms.txt) must map to its folder, which the Java tests check.
    private static final Map<String, String> ARCH_FOLDERS = new HashMap<>();

    // Each copy's folder is named with this prefix, the process id of the
    // JVM that made it and a random part; removeLeftovers tells by them
    // which folders may be a dead JVM's.
    private static final String FOLDER_PREFIX = LIBRARY_NAME + "-";
    private static final String OWN_FOLDER_PREFIX = FOLDER_PREFIX + processId() + "-";
    // In each copy's folder, locked for as long as the JVM that made it lives.
    static final String LOCK_FILE = "in-use.lock";
    private static final Set<OpenOption> CREATE_LOCK =
            Collections.unmodifiableSet(new HashSet<OpenOption>(Arrays.asList(
                    StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE,
                    LinkOption.NOFOLLOW_LINKS)));
    private static final int FOLDER_ATTEMPTS = 3;
    // A folder with a copy but no lock file was made by a release of this
    // loader that made none, and its JVM may be loading from it still.
    private static final long LOCKLESS_FOLDER_AGE_MILLIS = TimeUnit.DAYS.toMillis(1);
    // The locks of the copies this JVM could not delete once loaded, held
    // until it ends.
    private static final List<FileLock> HELD_LOCKS =
            Collections.synchronizedList(new ArrayList<FileLock>());

    static {
        ARCH_FOLDERS.put("amd64", "x86-64");
        ARCH_FOLDERS.put("x86_64", "x86-64");
        ARCH_FOLDERS.put("aarch64", "aarch64");
        ARCH_FOLDERS.put("arm64", "aarch64");
        ARCH_FOLDERS.put("arm", "arm");
    }

    // The library that answers the native methods and the way it came by.
    // Written once, by the class initialisation of Base64TeaJniUtils, which
    // the JVM runs under its own lock; volatile for a reader that never
    // waited on that lock.
    private static volatile String loadedLibrary;

    private NativeLibraryLoader() {}

    /**
     * The file of the library that answers the native methods and the way
     * it was found, such as {@code /usr/lib/libalgorithmHttpIotEndDecMervon.so
     * (found in java.library.path)}; null until one has been accepted. The
     * command line reads it, from outside the package: it stays out of the
     * API the jar exports.
     */
    static String loadedLibrary() {
        return loadedLibrary;
    }

    static void load() {
        try {
            loadOrFail();
        } catch (UnsatisfiedLinkError e) {
            throw e;
        } catch (RuntimeException | LinkageError e) {
            // A security manager's refusal, or anything else, reaches the
            // caller as the error the class documents.
            UnsatisfiedLinkError error =
                    new UnsatisfiedLinkError("cannot load the native library " + LIBRARY_NAME
                            + " for " + Base64TeaJniUtils.class.getName() + ": " + reason(e));
            error.initCause(e);
            throw error;
        }
    }

    private static void loadOrFail() {
        List<String> failures = new ArrayList<>();
        String named = namedLibrary(failures);
        if (named != null) {
            String path = new File(named).getAbsolutePath();
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError | SecurityException e) {
                throw new UnsatisfiedLinkError("cannot load the native library " + path
                        + " named by the system property " + PATH_PROPERTY + ": " + e.getMessage());
            }
            check(path);
            loadedLibrary = path + " (named by the system property " + PATH_PROPERTY + ")";
            return;
        }
        String loaded = fromLibraryPath(failures);
        String way = "found in java.library.path";
        if (loaded == null) {
            loaded = fromJar(failures);
            Path origin = codeSource();
            // A jlink image's module is named by its URI: its path alone
            // would look like a file's.
            way = "the jar's copy" + (origin == null ? ""
                    : ", from " + (origin.getFileSystem() == FileSystems.getDefault()
                                    ? origin.toString() : origin.toUri().toString()));
        }
        if (loaded != null) {
            check(loaded);
            loadedLibrary = loaded + " (" + way + ")";
            return;
        }
        StringBuilder message = new StringBuilder("cannot load the native library ")
                                        .append(LIBRARY_NAME)
                                        .append(" for ")
                                        .append(Base64TeaJniUtils.class.getName())
                                        .append("; tried:");
        for (String failure : failures) {
            message.append("\n  ").append(failure);
        }
        throw new UnsatisfiedLinkError(message.toString());
    }

    /** The value of the path property, or null (with the reason noted) when it names nothing. */
    private static String namedLibrary(List<String> failures) {
        String way = "system property " + PATH_PROPERTY;
        String value;
        try {
            value = System.getProperty(PATH_PROPERTY);
        } catch (SecurityException e) {
            failures.add(way + ": " + e);
            return null;
        }
        if (value == null || value.isEmpty()) {
            failures.add(way + ": not set");
            return null;
        }
        return value;
    }

    /**
     * Loads the first library of that name in the absolute folders of
     * java.library.path; its path, or null. Relative and empty entries are
     * skipped: they name the working folder (Windows and macOS end the
     * default with one), which whoever can write there would fill with code
     * that runs as it loads, before the known answer can refuse it.
     */
    private static String fromLibraryPath(List<String> failures) {
        String fileName = System.mapLibraryName(LIBRARY_NAME);
        try {
            String folders = System.getProperty("java.library.path", "");
            List<String> skipped = new ArrayList<>();
            for (String folder : folders.split(File.pathSeparator, -1)) {
                if (!new File(folder).isAbsolute()) {
                    skipped.add("'" + folder + "'");
                    continue;
                }
                File candidate = new File(folder, fileName);
                if (candidate.isFile()) {
                    String path = candidate.getAbsolutePath();
                    return loadFile(path, "java.library.path: " + path, failures) ? path : null;
                }
            }
            failures.add("java.library.path: no " + fileName + " in " + folders
                    + (skipped.isEmpty() ? ""
                                         : " (relative and empty entries are not searched: "
                                                 + String.join(", ", skipped) + ")"));
        } catch (RuntimeException e) {
            failures.add("java.library.path: " + reason(e));
        }
        return null;
    }

    /** Loads the jar's copy for this platform; the path it was loaded from, or null. */
    private static String fromJar(List<String> failures) {
        String way = "jar resource";
        try {
            String os = System.getProperty("os.name", "unknown");
            String arch = System.getProperty("os.arch", "unknown");
            String entry = platformFolder(os, arch) + "/" + libraryFileName(os);
            way = "jar resource /" + entry;
            String abiRefusal = abiRefusal(arch, System.getProperty("sun.arch.abi"));
            if (abiRefusal != null) {
                failures.add(way + ": " + abiRefusal);
                return null;
            }
            Path origin = codeSource();
            InputStream in = NativeLibraryLoader.class.getResourceAsStream("/" + entry);
            if (in == null && origin != null && Files.isRegularFile(origin)) {
                // A class loader that cannot hand out the resource, as when
                // the jar's folder name ends in '!': read the jar itself.
                byte[] library = readEntry(origin, entry);
                in = library == null ? null : new ByteArrayInputStream(library);
            }
            if (in == null) {
                failures.add(way + ": no library for os.name=" + System.getProperty("os.name")
                        + ", os.arch=" + System.getProperty("os.arch") + " in the class path"
                        + (origin == null ? ""
                                          : " or in " + origin + ", which holds one for "
                                                + describe(platformsIn(origin))));
                return null;
            }
            try (InputStream library = in) {
                return loadCopy(library, way, failures);
            }
        } catch (IOException | RuntimeException e) {
            failures.add(way + ": " + reason(e));
            return null;
        }
    }

    /** The bytes of an entry of a jar, or null when the jar has no such entry. */
    private static byte[] readEntry(Path jar, String entry) throws IOException {
        try (ZipFile zip = new ZipFile(jar.toFile())) {
            ZipEntry found = zip.getEntry(entry);
            if (found == null) {
                return null;
            }
            try (InputStream in = zip.getInputStream(found)) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                byte[] buffer = new byte[8192];
                for (int n; (n = in.read(buffer)) > 0;) {
                    bytes.write(buffer, 0, n);
                }
                return bytes.toByteArray();
            }
        }
    }

    /**
     * The exception, and the remedy when it is Java 24's refusal of native
     * access (an IllegalCallerException, a class Java 8 does not have).
     */
    private static String reason(Throwable e) {
        if (!e.getClass().getName().equals("java.lang.IllegalCallerException")) {
            return e.toString();
        }
        return e + " (this JVM lets only code granted native access load a library: pass"
                + " --enable-native-access=ALL-UNNAMED on the class path, or --enable-native-access="
                + Base64TeaJniUtils.class.getPackage().getName() + " on the module path)";
    }

    /** Copies the library into a private folder and loads it there; its path, or null. */
    private static String loadCopy(InputStream library, String way, List<String> failures) {
        // Absolute, since System.load takes nothing else and java.io.tmpdir
        // may be relative.
        String where = System.getProperty(FOLDER_PROPERTY);
        String named = where == null || where.isEmpty() ? "java.io.tmpdir" : FOLDER_PROPERTY;
        Path parent =
                Paths.get(where == null || where.isEmpty() ? System.getProperty("java.io.tmpdir")
                                                           : where)
                        .toAbsolutePath();
        boolean posix = parent.getFileSystem().supportedFileAttributeViews().contains("posix");
        Copy copy;
        try {
            copy = extract(library, parent, posix);
        } catch (IOException e) {
            failures.add(way + ": cannot copy it into " + parent + " (named by " + named
                    + "; another folder can be named with -D" + FOLDER_PROPERTY + "=FOLDER): " + e);
            return null;
        }
        try {
            String path = copy.file.toString();
            System.load(path);
            return path;
        } catch (UnsatisfiedLinkError e) {
            failures.add(way + ", copied to " + parent + ": " + e.getMessage() + " (if " + parent
                    + " is mounted noexec, name a folder that allows executable mappings with -D"
                    + FOLDER_PROPERTY + "=FOLDER)");
            return null;
        } finally {
            removeCopy(copy);
        }
    }

    /**
     * The library's copy in a folder of its own, and the lock on the
     * folder's lock file that tells other JVMs the folder is in use.
     */
    static final class Copy {
        final Path file;
        final FileLock lock;

        Copy(Path file, FileLock lock) {
            this.file = file;
            this.lock = lock;
        }

        Path folder() {
            return file.getParent();
        }

        Path lockFile() {
            return folder().resolve(LOCK_FILE);
        }

        UserPrincipal owner() {
            try {
                return Files.getOwner(folder(), LinkOption.NOFOLLOW_LINKS);
            } catch (IOException | RuntimeException e) {
                return null;
            }
        }
    }

    /** Deletes a file; the tests stand in one that refuses, as Windows does for a loaded DLL. */
    interface FileDeleter {
        void delete(Path file) throws IOException;
    }

    /**
     * Writes the library into a new folder of its own under parent and
     * returns the copy, after removing the leftovers of dead JVMs there.
     * Where the file system has POSIX permissions, the
     * folder is made owner-only (rwx------) as it is created: no other user
     * can then put a file of their own in the copy's place between the
     * write and the load, as they could in a shared folder without the
     * sticky bit. Elsewhere (Windows) the folder takes the ACL of the user's
     * own temporary folder.
     */
    static Copy extract(InputStream library, Path parent, boolean posix) throws IOException {
        Copy copy = lockedFolder(parent, posix);
        // Before the copy takes room, so that a folder filled by the copies
        // of dead JVMs gets it back.
        removeLeftovers(parent, copy.owner());
        try {
            try (OutputStream out = Files.newOutputStream(posix
                                    ? Files.createFile(copy.file, ownerOnly("rw-------"))
                                    : Files.createFile(copy.file))) {
                byte[] buffer = new byte[8192];
                for (int n; (n = library.read(buffer)) > 0;) {
                    out.write(buffer, 0, n);
                }
            }
        } catch (IOException | RuntimeException e) {
            // Nothing is loaded from it yet: it can go now on any system.
            removeCopy(copy);
            throw e;
        }
        return copy;
    }

    /**
     * A new folder under parent whose lock file this JVM has locked, before
     * anything else is put in it. Another JVM that removes leftovers at the
     * same moment may take a folder between its making and its lock, as it
     * would a dead JVM's; this JVM then sees its lock file gone or locked,
     * and makes another.
     */
    private static Copy lockedFolder(Path parent, boolean posix) throws IOException {
        for (int attempt = 1;; attempt++) {
            Path folder = posix ? Files.createTempDirectory(parent, OWN_FOLDER_PREFIX,
                                          ownerOnly("rwx------"))
                                : Files.createTempDirectory(parent, OWN_FOLDER_PREFIX);
            Path lockFile = folder.resolve(LOCK_FILE);
            FileChannel channel = null;
            try {
                channel = FileChannel.open(lockFile, CREATE_LOCK,
                        posix ? new FileAttribute<?>[] {ownerOnly("rw-------")}
                              : new FileAttribute<?>[0]);
                FileLock lock = channel.tryLock();
                if (lock != null && Files.exists(lockFile, LinkOption.NOFOLLOW_LINKS)) {
                    return new Copy(folder.resolve(System.mapLibraryName(LIBRARY_NAME)), lock);
                }
            } catch (NoSuchFileException e) {
                // Removed as an empty folder before the lock file was made.
            }
            if (channel != null) {
                channel.close();
            }
            if (attempt == FOLDER_ATTEMPTS) {
                throw new IOException("each new folder in " + parent
                        + " was removed by another JVM before this one could lock it");
            }
        }
    }

    private static FileAttribute<?> ownerOnly(String permissions) {
        return PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString(permissions));
    }

    static void removeCopy(Copy copy) {
        removeCopy(copy, Files::deleteIfExists);
    }

    /**
     * Removes the copy, its lock file and its folder. Linux keeps a loaded
     * library mapped after its file is gone, so they go at once, and so does
     * a copy whose load failed on any system. Windows cannot delete a loaded
     * DLL: there the folder stays, and this JVM holds its lock until it ends,
     * when the system drops the lock and a later start removes the folder.
     * No exit hook is used: Windows would refuse it the DLL too, and each
     * class loader would add to the JVM's list of them.
     */
    static void removeCopy(Copy copy, FileDeleter deleter) {
        try {
            deleter.delete(copy.file);
            Files.deleteIfExists(copy.lockFile());
        } catch (IOException | RuntimeException e) {
            HELD_LOCKS.add(copy.lock);
            return;
        }
        try {
            copy.lock.channel().close();
            Files.deleteIfExists(copy.folder());
        } catch (IOException | RuntimeException e) {
            // An empty folder, without a lock file: a later start removes it.
        }
    }

    /**
     * Removes from parent the copies' folders of JVMs that are gone: a
     * folder whose lock file can be locked, or that is empty (its JVM died
     * before making the lock file), or, without a lock file, holds a copy
     * made long ago by a release of this loader that made none. Only real
     * folders (never a link), owned by owner, named as this loader names
     * them, and holding nothing but the files it writes; never this JVM's
     * own, which its other class loaders may be loading from (and on Linux,
     * closing a channel on a file drops every lock the process holds on it).
     * Anything that cannot be removed now is left for a later start.
     */
    static void removeLeftovers(Path parent, UserPrincipal owner) {
        if (owner == null) {
            return;
        }
        try (DirectoryStream<Path> folders =
                        Files.newDirectoryStream(parent, FOLDER_PREFIX + "*")) {
            for (Path folder : folders) {
                if (!folder.getFileName().toString().startsWith(OWN_FOLDER_PREFIX)) {
                    try {
                        removeIfLeft(folder, owner);
                    } catch (IOException | RuntimeException e) {
                        // Left for a later start.
                    }
                }
            }
        } catch (IOException | RuntimeException e) {
            // The parent cannot be listed: nothing to remove.
        }
    }

    private static void removeIfLeft(Path folder, UserPrincipal owner) throws IOException {
        BasicFileAttributes attributes = Files.readAttributes(
                folder, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        if (!attributes.isDirectory()
                || !owner.equals(Files.getOwner(folder, LinkOption.NOFOLLOW_LINKS))) {
            return;
        }
        String library = System.mapLibraryName(LIBRARY_NAME);
        List<String> entries = new ArrayList<>();
        try (DirectoryStream<Path> inFolder = Files.newDirectoryStream(folder)) {
            for (Path entry : inFolder) {
                entries.add(entry.getFileName().toString());
            }
        }
        boolean hasCopy = entries.remove(library);
        boolean locked = entries.remove(LOCK_FILE);
        if (!entries.isEmpty()) {
            return;
        }
        Path copy = folder.resolve(library);
        if (!locked) {
            if (hasCopy) {
                if (System.currentTimeMillis() - attributes.lastModifiedTime().toMillis()
                        < LOCKLESS_FOLDER_AGE_MILLIS) {
                    return;
                }
                Files.delete(copy);
            }
            // Fails, leaving it, when a JVM that is making it has put its
            // lock file in since: the folder was listed empty, so nothing
            // else may be deleted in it, not even a copy written meanwhile.
            Files.delete(folder);
            return;
        }
        Path lockFile = folder.resolve(LOCK_FILE);
        try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.WRITE,
                     LinkOption.NOFOLLOW_LINKS);
                FileLock lock = channel.tryLock()) {
            if (lock == null) {
                return;
            }
            Files.deleteIfExists(copy);
            Files.deleteIfExists(lockFile);
        } catch (OverlappingFileLockException e) {
            return;
        }
        Files.delete(folder);
    }

    /**
     * This JVM's process id: from Java 9's ProcessHandle, else from Java 8's
     * runtime bean, else "unknown" (such JVMs then leave each other's
     * folders alone).
     */
    private static String processId() {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            return String.valueOf(
                    handle.getMethod("pid").invoke(handle.getMethod("current").invoke(null)));
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // Java 8.
        }
        try {
            Object runtime = Class.forName("java.lang.management.ManagementFactory")
                                     .getMethod("getRuntimeMXBean")
                                     .invoke(null);
            String name = (String) Class.forName("java.lang.management.RuntimeMXBean")
                                  .getMethod("getName")
                                  .invoke(runtime);
            String id = name.substring(0, Math.max(name.indexOf('@'), 0));
            if (id.matches("[0-9]+")) {
                return id;
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // No management classes in this runtime.
        }
        return "unknown";
    }

    /** The jar or class folder this class came from, or null where that cannot be told. */
    private static Path codeSource() {
        try {
            CodeSource source = NativeLibraryLoader.class.getProtectionDomain().getCodeSource();
            URL location = source == null ? null : source.getLocation();
            return location == null ? null : Paths.get(location.toURI());
        } catch (URISyntaxException | RuntimeException e) {
            return null;
        }
    }

    /** The platform folders that hold a library of this name in the jar or class folder. */
    static List<String> platformsIn(Path origin) {
        List<String> platforms = new ArrayList<>();
        try {
            if (Files.isRegularFile(origin)) {
                try (ZipFile jar = new ZipFile(origin.toFile())) {
                    for (Enumeration<? extends ZipEntry> e = jar.entries(); e.hasMoreElements();) {
                        String name = e.nextElement().getName();
                        int slash = name.indexOf('/');
                        if (slash > 0 && slash == name.lastIndexOf('/')
                                && name.substring(slash).contains(LIBRARY_NAME)) {
                            platforms.add(name.substring(0, slash));
                        }
                    }
                }
            } else if (Files.isDirectory(origin)) {
                try (DirectoryStream<Path> folders = Files.newDirectoryStream(origin)) {
                    for (Path folder : folders) {
                        if (Files.exists(folder.resolve(System.mapLibraryName(LIBRARY_NAME)))) {
                            platforms.add(folder.getFileName().toString());
                        }
                    }
                }
            }
        } catch (IOException | RuntimeException e) {
            platforms.clear();
        }
        Collections.sort(platforms);
        return platforms;
    }

    private static String describe(List<String> platforms) {
        return platforms.isEmpty() ? "no platform" : String.join(", ", platforms);
    }

    private static boolean loadFile(String path, String way, List<String> failures) {
        try {
            System.load(path);
            return true;
        } catch (UnsatisfiedLinkError | SecurityException e) {
            failures.add(way + ": " + e.getMessage());
            return false;
        }
    }

    /** Accepts the library just loaded from path only if it gives the known token. */
    private static void check(String path) {
        String refusal = "the native library " + path + " is not the one "
                + Base64TeaJniUtils.class.getName() + " was built with";
        String token;
        try {
            token = Base64TeaJniUtils.encrypt(KNOWN_NUMBER, 1, 2, 3);
        } catch (UnsatisfiedLinkError e) {
            throw new UnsatisfiedLinkError(
                    refusal + ": it lacks its native methods (" + e.getMessage() + ")");
        }
        if (!KNOWN_TOKEN.equals(token)) {
            throw new UnsatisfiedLinkError(refusal + ": encrypt(\"" + KNOWN_NUMBER
                    + "\", 1, 2, 3) gave " + token + ", not " + KNOWN_TOKEN
                    + " (another library of that name, or another version)");
        }
    }

    /** The jar folder for a JVM's os.name and os.arch, named as in {@code linux-x86-64}. */
    static String platformFolder(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT).replace(' ', '-');
        if (os.startsWith("windows")) {
            os = "win32";
        } else if (os.startsWith("mac")) {
            os = "darwin";
        }
        String arch = osArch.toLowerCase(Locale.ROOT);
        String folder = ARCH_FOLDERS.get(arch);
        return os + "-" + (folder != null ? folder : arch);
    }

    /**
     * Why the jar's library cannot serve a JVM of this os.arch and
     * sun.arch.abi, or null when it can. The jar's 32-bit ARM library is
     * built for the hard-float ABI, which a soft-float JVM cannot call.
     */
    static String abiRefusal(String osArch, String abi) {
        if (!"arm".equals(ARCH_FOLDERS.get(osArch.toLowerCase(Locale.ROOT))) || abi == null
                || abi.isEmpty() || abi.contains("hf")) {
            return null;
        }
        return "this JVM's ABI is sun.arch.abi=" + abi
                + ", soft float; the jar's ARM library is built for hard float (gnueabihf)";
    }

    /**
     * The library's file name in the jar folder for a JVM's os.name: what
     * System.mapLibraryName gives on that system, whichever system runs now.
     */
    static String libraryFileName(String osName) {
        String os = osName.toLowerCase(Locale.ROOT);
        if (os.startsWith("windows")) {
            return LIBRARY_NAME + ".dll";
        }
        return "lib" + LIBRARY_NAME + (os.startsWith("mac") ? ".dylib" : ".so");
    }
}
