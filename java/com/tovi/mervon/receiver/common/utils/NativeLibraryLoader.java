package com.tovi.mervon.receiver.common.utils;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Finds and loads the native library for {@link Base64TeaJniUtils}.
 *
 * <p>Three ways are tried in turn, and the first that works wins:
 * <ol>
 * <li>the file named by the system property {@value #PATH_PROPERTY};</li>
 * <li>{@code System.loadLibrary}, which searches {@code java.library.path};</li>
 * <li>the copy packed in the jar under {@code <os>-<arch>/}, written to a new
 *     owner-only temporary file that is removed when the JVM exits.</li>
 * </ol>
 * When none works, one {@link UnsatisfiedLinkError} names every way tried
 * and why it failed.
 */
final class NativeLibraryLoader {
    static final String LIBRARY_NAME = "algorithmHttpIotEndDecMervon";
    static final String PATH_PROPERTY = "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library";

    private NativeLibraryLoader() {
    }

    static void load() {
        List<String> failures = new ArrayList<>();
        if (fromProperty(failures) || fromLibraryPath(failures) || fromJar(failures)) {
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

    private static boolean fromProperty(List<String> failures) {
        String way = "system property " + PATH_PROPERTY;
        String value;
        try {
            value = System.getProperty(PATH_PROPERTY);
        } catch (SecurityException e) {
            failures.add(way + ": " + e);
            return false;
        }
        if (value == null || value.isEmpty()) {
            failures.add(way + ": not set");
            return false;
        }
        return loadFile(new File(value).getAbsolutePath(), way + " = " + value, failures);
    }

    private static boolean fromLibraryPath(List<String> failures) {
        try {
            System.loadLibrary(LIBRARY_NAME);
            return true;
        } catch (UnsatisfiedLinkError | SecurityException e) {
            failures.add("System.loadLibrary(\"" + LIBRARY_NAME + "\"): " + e.getMessage());
            return false;
        }
    }

    private static boolean fromJar(List<String> failures) {
        String resource = "/" + platformFolder() + "/" + System.mapLibraryName(LIBRARY_NAME);
        String way = "jar resource " + resource;
        try (InputStream in = NativeLibraryLoader.class.getResourceAsStream(resource)) {
            if (in == null) {
                failures.add(way + ": not in the class path");
                return false;
            }
            // A private, uniquely named file: no other user can swap the code
            // between the copy and the load, and no two JVMs share a file.
            Path copy = Files.createTempFile(LIBRARY_NAME + "-", ".so",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            copy.toFile().deleteOnExit();
            // Written into the file just made: Files.copy would replace it
            // with a new file of default permissions.
            try (OutputStream out = Files.newOutputStream(copy)) {
                byte[] buffer = new byte[8192];
                for (int n; (n = in.read(buffer)) > 0;) {
                    out.write(buffer, 0, n);
                }
            } catch (IOException e) {
                Files.deleteIfExists(copy);
                throw e;
            }
            if (loadFile(copy.toString(), way + " copied to " + copy, failures)) {
                return true;
            }
            Files.deleteIfExists(copy);
            return false;
        } catch (IOException | UnsupportedOperationException | SecurityException e) {
            failures.add(way + ": " + e);
            return false;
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

    /** The jar folder for this JVM's platform, named as in {@code linux-x86-64}. */
    static String platformFolder() {
        String os = System.getProperty("os.name", "unknown").toLowerCase(Locale.ROOT).replace(' ', '-');
        if (os.startsWith("windows")) {
            os = "win32";
        } else if (os.startsWith("mac")) {
            os = "darwin";
        }
        String arch = System.getProperty("os.arch", "unknown").toLowerCase(Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86-64";
        } else if (arch.equals("arm64")) {
            arch = "aarch64";
        }
        return os + "-" + arch;
    }
}
