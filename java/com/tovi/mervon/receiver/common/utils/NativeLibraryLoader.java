package com.tovi.mervon.receiver.common.utils;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Finds and loads the native library for {@link Base64TeaJniUtils}: the ways
 * tried, in order, and the check of what they load.
 *
 * <p>The ways: the file named by {@value #PATH_PROPERTY}, alone
 * when it is set; else the first library of its name in the absolute folders
 * of {@code java.library.path}; else the jar's copy for this platform
 * ({@link PlatformNames}), kept once per user and version in a folder of
 * that user's own and checked against its digest before each load
 * ({@link LibraryCache}). The project's docs/building.md ("How the class
 * finds its library") describes each, and what the cache keeps where and
 * for how long; the methods below carry the reasons. When no way works, one
 * {@link UnsatisfiedLinkError} names every way tried and why it failed; any
 * other failure of loading, a security manager's refusal included, also
 * reaches the caller as an UnsatisfiedLinkError.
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
    static final String PATH_PROPERTY =
            "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library";
    static final String FOLDER_PROPERTY =
            "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.tmpdir";
    private static final String LIBRARY_NAME = PlatformNames.LIBRARY_NAME;

    // The token of encrypt("42", 1, 2, 3): key words other than 0, 0, 0, so
    // that the answer does not depend on the default key of the build.
    private static final String KNOWN_NUMBER = "42";
    private static final String KNOWN_TOKEN = "sZl2jWFwgEI=";
    // Beside each library in the jar: its SHA-256 in hex.
    private static final String DIGEST_SUFFIX = ".sha256";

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
            way = "the jar's copy"
                    + (origin == null ? ""
                                      : ", from "
                                            + (origin.getFileSystem() == FileSystems.getDefault()
                                                            ? origin.toString()
                                                            : origin.toUri().toString()));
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
            String entry = PlatformNames.folder(os, arch) + "/" + PlatformNames.libraryFile(os);
            way = "jar resource /" + entry;
            String abiRefusal = PlatformNames.abiRefusal(arch, System.getProperty("sun.arch.abi"));
            if (abiRefusal != null) {
                failures.add(way + ": " + abiRefusal);
                return null;
            }
            Path origin = codeSource();
            // The digest alone names and checks a cached copy: the library
            // itself is read only when there is none to reuse.
            byte[] digestFile = resource(entry + DIGEST_SUFFIX, origin);
            byte[] library = digestFile == null ? resource(entry, origin) : null;
            if (digestFile == null && library == null) {
                failures.add(way + ": no library for os.name=" + System.getProperty("os.name")
                        + ", os.arch=" + System.getProperty("os.arch") + " in the class path"
                        + (origin == null ? ""
                                          : " or in " + origin + ", which holds one for "
                                                + describe(platformsIn(origin))));
                return null;
            }
            String digest = digestFile == null
                    ? LibraryCache.sha256(library)
                    : new String(digestFile, StandardCharsets.US_ASCII).trim();
            LibraryCache.Source source = library != null ? () -> library : () -> {
                byte[] bytes = resource(entry, origin);
                if (bytes == null) {
                    throw new IOException("the jar holds the digest of /" + entry + " but not the library");
                }
                return bytes;
            };
            return loadCopy(digest, source, way, failures);
        } catch (IOException | RuntimeException e) {
            failures.add(way + ": " + reason(e));
            return null;
        }
    }

    /**
     * The bytes of a resource of the jar, or null. A class loader that
     * cannot hand out the resource, as when the jar's folder name ends in
     * '!', leaves it to a read of the jar itself.
     */
    private static byte[] resource(String entry, Path origin) throws IOException {
        try (InputStream in = NativeLibraryLoader.class.getResourceAsStream("/" + entry)) {
            if (in != null) {
                return readAll(in);
            }
        }
        return origin != null && Files.isRegularFile(origin) ? readEntry(origin, entry) : null;
    }

    /** The bytes of an entry of a jar, or null when the jar has no such entry. */
    private static byte[] readEntry(Path jar, String entry) throws IOException {
        try (ZipFile zip = new ZipFile(jar.toFile())) {
            ZipEntry found = zip.getEntry(entry);
            if (found == null) {
                return null;
            }
            try (InputStream in = zip.getInputStream(found)) {
                return readAll(in);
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

    /**
     * Loads this user's cached copy of the library (LibraryCache), written
     * first when absent or not these bytes; its path, or null.
     */
    private static String loadCopy(
            String digest, LibraryCache.Source library, String way, List<String> failures) {
        // Absolute, since System.load takes nothing else and java.io.tmpdir
        // may be relative.
        String where = System.getProperty(FOLDER_PROPERTY);
        boolean named = where != null && !where.isEmpty();
        String namedBy = named ? FOLDER_PROPERTY : "java.io.tmpdir";
        Path parent = Paths.get(named ? where : System.getProperty("java.io.tmpdir")).toAbsolutePath();
        LibraryCache cache = new LibraryCache(
                FileSystemRules.of(parent), parent, namedBy, named, FOLDER_PROPERTY);
        try {
            return cache.load(digest, library);
        } catch (LibraryCache.Refused e) {
            failures.add(way + ", " + e.getMessage());
        } catch (IOException e) {
            failures.add(way + ": cannot copy it into " + parent + " (named by " + namedBy
                    + "; another folder can be named with -D" + FOLDER_PROPERTY + "=FOLDER): " + e);
        }
        return null;
    }

    private static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buffer = new byte[8192];
        for (int n; (n = in.read(buffer)) > 0;) {
            bytes.write(buffer, 0, n);
        }
        return bytes.toByteArray();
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
}
