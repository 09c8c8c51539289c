package com.tovi.mervon.receiver.common.utils.cli;

import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

import java.io.IOException;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.CodeSource;
import java.util.Arrays;
import java.util.Base64;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;

/**
 * The default key's check value as the library that answers gives it, and
 * what the manifest of the command line's own jar says: its version and the
 * check value of the key its library was built with. A check value tells
 * keys apart without giving one away.
 */
final class KeyCheck {
    /** The manifest attribute that the build writes (cmake/JarManifest.cmake). */
    static final String ATTRIBUTE = "Default-Key-Check-Value";
    private static final String ZERO_BLOCK = "0000000000000000";
    private static final int CHECK_VALUE_BYTES = 3;

    private KeyCheck() {}

    /**
     * The check value of the default key of the library that answers: the
     * first bytes of the cipher of one zero block under the key words 0, 0,
     * 0, in lower-case hex, as the build works it out from the key.
     */
    static String ofLibrary() throws Failure {
        String token = Base64TeaJniUtils.encryptForHex(ZERO_BLOCK, 0, 0, 0);
        if (token == null) {
            throw new Failure(Status.OUT_OF_MEMORY,
                    "the native library gave no answer for a zero block, as it does only when"
                            + " native memory runs out");
        }
        byte[] cipher = Base64.getDecoder().decode(token);
        if (cipher.length < CHECK_VALUE_BYTES) {
            throw new Failure(Status.UNEXPECTED,
                    "the native library gave the token " + Failure.quote(token)
                            + " for a zero block, too short to hold a check value");
        }
        return Command.hex(Arrays.copyOf(cipher, CHECK_VALUE_BYTES));
    }

    /**
     * The main attributes of the manifest of the jar that holds the command
     * line, or null where it runs from something else (a folder of classes, a
     * jlink image) or the jar cannot be read.
     */
    static Attributes jarManifest() {
        try {
            CodeSource source = Main.class.getProtectionDomain().getCodeSource();
            if (source == null || source.getLocation() == null) {
                return null;
            }
            URI location = source.getLocation().toURI();
            if (!"file".equals(location.getScheme())) {
                return null;
            }
            Path path = Paths.get(location);
            if (!Files.isRegularFile(path)) {
                return null;
            }
            try (JarFile jar = new JarFile(path.toFile())) {
                Manifest manifest = jar.getManifest();
                return manifest == null ? null : manifest.getMainAttributes();
            }
        } catch (IOException | URISyntaxException | RuntimeException e) {
            return null;
        }
    }
}
