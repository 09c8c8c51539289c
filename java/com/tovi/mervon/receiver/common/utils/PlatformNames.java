package com.tovi.mervon.receiver.common.utils;

import java.util.HashMap;
import java.util.Locale;
import java.util.Map;

/**
 * The names by which the jar holds a library for each platform: its folder
 * from a JVM's {@code os.name} and {@code os.arch}, and the file's name in
 * it. The loader asks here and nowhere else; the tests hold these names to
 * every row of the build's table of platforms (cmake/platforms.txt). The
 * two property values are taken as arguments, so that any platform can be
 * asked about from a JVM of another.
 */
final class PlatformNames {
    static final String LIBRARY_NAME = "algorithmHttpIotEndDecMervon";

    // The jar's platform folders are named as JNA names them: os.arch itself
    // but for the names below. os.arch is the JVM's processor, not the
    // machine's: an x86-64 JVM under Rosetta on Apple silicon reports x86_64
    // and needs the x86-64 library.
    private static final Map<String, String> ARCH_FOLDERS = new HashMap<>();

    static {
        ARCH_FOLDERS.put("amd64", "x86-64");
        ARCH_FOLDERS.put("x86_64", "x86-64");
        ARCH_FOLDERS.put("aarch64", "aarch64");
        ARCH_FOLDERS.put("arm64", "aarch64");
        ARCH_FOLDERS.put("arm", "arm");
    }

    private PlatformNames() {}

    /** The jar folder for a JVM's os.name and os.arch, named as in {@code linux-x86-64}. */
    static String folder(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT).replace(' ', '-');
        if (isWindows(osName)) {
            os = "win32";
        } else if (isMac(osName)) {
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
    static String libraryFile(String osName) {
        if (isWindows(osName)) {
            return LIBRARY_NAME + ".dll";
        }
        return "lib" + LIBRARY_NAME + (isMac(osName) ? ".dylib" : ".so");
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

    // A Windows JVM names its version in os.name ("Windows 11"), macOS
    // "Mac OS X", in any case.
    private static boolean isWindows(String osName) {
        return osName.toLowerCase(Locale.ROOT).startsWith("windows");
    }

    private static boolean isMac(String osName) {
        return osName.toLowerCase(Locale.ROOT).startsWith("mac");
    }
}
