package com.tovi.mervon.receiver.common.utils;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * Finds and loads the native library for {@link Base64TeaJniUtils}.
 *
 * <p>When the system property {@value #PATH_PROPERTY} names a file, that file
 * is the library: it loads, or loading fails with an error that names it.
 * Otherwise two ways are tried in turn, and the first that works wins:
 * <ol>
 * <li>the first {@code libalgorithmHttpIotEndDecMervon.so} in the folders of
 *     {@code java.library.path};</li>
 * <li>the copy packed in the jar under {@code <os>-<arch>/}, written to a new
 *     owner-only file in the folder named by {@value #FOLDER_PROPERTY} (by
 *     default {@code java.io.tmpdir}), loaded, and deleted at once.</li>
 * </ol>
 * When neither works, one {@link UnsatisfiedLinkError} names every way tried
 * and why it failed.
 *
 * <p>A library that loads must give a known token before it is accepted. A
 * JVM cannot unload a library, and a library of the same name that is not
 * this one (another version, another default key) would keep answering the
 * native methods, so such a library is refused with an error that names it
 * rather than passed over.
 */
final class NativeLibraryLoader {
    static final String LIBRARY_NAME = "algorithmHttpIotEndDecMervon";
    static final String PATH_PROPERTY = "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library";
    static final String FOLDER_PROPERTY = "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.tmpdir";

    // The token of encrypt("42", 1, 2, 3): key words other than 0, 0, 0, so
    // that the answer does not depend on the default key of the build.
    private static final String KNOWN_NUMBER = "42";
    private static final String KNOWN_TOKEN = "sZl2jWFwgEI=";

    // The jar's platform folders are named as JNA names them: os.arch itself
    // but for the names below. Every row of the build's table of platforms
    // (cmake/platforms.txt) must map to its folder, which the Java tests check.
    private static final Map<String, String> ARCH_FOLDERS = new HashMap<>();

    static {
        ARCH_FOLDERS.put("amd64", "x86-64");
        ARCH_FOLDERS.put("x86_64", "x86-64");
        ARCH_FOLDERS.put("aarch64", "aarch64");
        ARCH_FOLDERS.put("arm64", "aarch64");
        ARCH_FOLDERS.put("arm", "arm");
    }

    private NativeLibraryLoader() {
    }

    static void load() {
        List<String> failures = new ArrayList<>();
        String named = namedLibrary(failures);
        if (named != null) {
            String path = new File(named).getAbsolutePath();
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError | SecurityException e) {
                throw new UnsatisfiedLinkError("cannot load the native library " + path + " named by the system property "
                        + PATH_PROPERTY + ": " + e.getMessage());
            }
            check(path);
            return;
        }
        String loaded = fromLibraryPath(failures);
        if (loaded == null) {
            loaded = fromJar(failures);
        }
        if (loaded != null) {
            check(loaded);
            return;
        }
        StringBuilder message = new StringBuilder("cannot load the native library ")
                .append(LIBRARY_NAME).append(" for ").append(Base64TeaJniUtils.class.getName())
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

    /** Loads the first library of that name in java.library.path; its path, or null. */
    private static String fromLibraryPath(List<String> failures) {
        String fileName = System.mapLibraryName(LIBRARY_NAME);
        try {
            String folders = System.getProperty("java.library.path", "");
            for (String folder : folders.split(File.pathSeparator, -1)) {
                File candidate = new File(folder.isEmpty() ? "." : folder, fileName);
                if (candidate.isFile()) {
                    String path = candidate.getAbsolutePath();
                    return loadFile(path, "java.library.path: " + path, failures) ? path : null;
                }
            }
            failures.add("java.library.path: no " + fileName + " in " + folders);
        } catch (RuntimeException e) {
            failures.add("java.library.path: " + e);
        }
        return null;
    }

    /** Loads the jar's copy for this platform; the path it was loaded from, or null. */
    private static String fromJar(List<String> failures) {
        String os = System.getProperty("os.name", "unknown");
        String resource = "/" + platformFolder(os, System.getProperty("os.arch", "unknown")) + "/"
                + libraryFileName(os);
        String way = "jar resource " + resource;
        Path copy = null;
        try (InputStream in = NativeLibraryLoader.class.getResourceAsStream(resource)) {
            if (in == null) {
                failures.add(way + ": not in the class path");
                return null;
            }
            // Absolute, since System.load takes nothing else and java.io.tmpdir
            // may be relative.
            Path folder = Paths.get(extractionFolder()).toAbsolutePath();
            // A private, uniquely named file: no other user can swap the code
            // between the copy and the load, and no two JVMs share a file.
            copy = Files.createTempFile(folder, LIBRARY_NAME + "-", ".so",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            // Written into the file just made: Files.copy would replace it
            // with a new file of default permissions.
            try (OutputStream out = Files.newOutputStream(copy)) {
                byte[] buffer = new byte[8192];
                for (int n; (n = in.read(buffer)) > 0;) {
                    out.write(buffer, 0, n);
                }
            }
            String path = copy.toString();
            try {
                System.load(path);
                return path;
            } catch (UnsatisfiedLinkError e) {
                failures.add(way + ", copied to " + folder + ": " + e.getMessage() + " (if " + folder
                        + " is mounted noexec, name a folder that allows executable mappings with -D"
                        + FOLDER_PROPERTY + "=FOLDER)");
                return null;
            }
        } catch (IOException | RuntimeException e) {
            failures.add(way + ": " + e);
            return null;
        } finally {
            deleteCopy(copy);
        }
    }

    private static String extractionFolder() {
        String folder = System.getProperty(FOLDER_PROPERTY);
        return folder == null || folder.isEmpty() ? System.getProperty("java.io.tmpdir") : folder;
    }

    /**
     * Linux keeps a loaded library mapped after its file is gone, so the copy
     * is deleted as soon as System.load returns: nothing is left behind by a
     * JVM that is killed, nor by many class loaders.
     */
    private static void deleteCopy(Path copy) {
        if (copy == null) {
            return;
        }
        try {
            Files.deleteIfExists(copy);
        } catch (IOException | RuntimeException e) {
            // The load has succeeded or failed for a reason of its own; a
            // copy that cannot go now is left for the JVM's exit.
            copy.toFile().deleteOnExit();
        }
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
        String refusal = "the native library " + path + " is not the one " + Base64TeaJniUtils.class.getName()
                + " was built with";
        String token;
        try {
            token = Base64TeaJniUtils.encrypt(KNOWN_NUMBER, 1, 2, 3);
        } catch (UnsatisfiedLinkError e) {
            throw new UnsatisfiedLinkError(refusal + ": it lacks its native methods (" + e.getMessage() + ")");
        }
        if (!KNOWN_TOKEN.equals(token)) {
            throw new UnsatisfiedLinkError(refusal + ": encrypt(\"" + KNOWN_NUMBER + "\", 1, 2, 3) gave " + token
                    + ", not " + KNOWN_TOKEN + " (another library of that name, or another version)");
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
