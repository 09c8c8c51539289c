package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Base64;

/**
 * Tokens computed in Java alone, so that the tests compare the native
 * library with an independent TEA and the JDK's Base64 rather than with
 * itself.
 */
final class TokenReference {
    private static final int DELTA = 0x9E3779B9;

    private TokenReference() {
    }

    /** The token of a plain text under the key words a, b, c. */
    static String token(byte[] plain, int a, int b, int c) {
        return Base64.getEncoder().encodeToString(encipher(plain, key(a, b, c)));
    }

    /** The 8-byte plain block of a number token. */
    static byte[] numberBlock(int n) {
        return new byte[] {(byte) (n >>> 24), (byte) (n >>> 16), (byte) (n >>> 8), (byte) n, 0, 0, 0, 0};
    }

    /** Bytes written as hex digits, padded with zero bytes to whole blocks. */
    static byte[] blocks(String hex) {
        byte[] out = new byte[(hex.length() / 2 + 7) / 8 * 8];
        for (int i = 0; i + 1 < hex.length(); i += 2) {
            out[i / 2] = (byte) Integer.parseInt(hex.substring(i, i + 2), 16);
        }
        return out;
    }

    private static int[] key(int a, int b, int c) {
        if (a == 0 && b == 0 && c == 0) {
            return defaultKey();
        }
        return new int[] {a, b, c, 0};
    }

    // The test build's default key, read where the build took it from. It is
    // compared, never printed.
    private static int[] defaultKey() {
        String file = System.getProperty("tea.test.key.file");
        if (file == null) {
            throw new IllegalStateException("start the JVM with -Dtea.test.key.file=<test key file>");
        }
        String hex;
        try {
            hex = new String(Files.readAllBytes(Paths.get(file)), StandardCharsets.US_ASCII).replaceAll("\\s", "");
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        if (hex.length() != 32) {
            throw new IllegalStateException("the test key file does not hold 32 hex digits");
        }
        int[] key = new int[4];
        for (int i = 0; i < 4; i++) {
            key[i] = Integer.parseUnsignedInt(hex.substring(8 * i, 8 * i + 8), 16);
        }
        return key;
    }

    static byte[] encipher(byte[] plain, int[] k) {
        byte[] out = new byte[(plain.length + 7) / 8 * 8];
        System.arraycopy(plain, 0, out, 0, plain.length);
        for (int at = 0; at < out.length; at += 8) {
            int v0 = readInt(out, at);
            int v1 = readInt(out, at + 4);
            int sum = 0;
            for (int round = 0; round < 32; round++) {
                sum += DELTA;
                v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >>> 5) + k[1]);
                v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >>> 5) + k[3]);
            }
            writeInt(out, at, v0);
            writeInt(out, at + 4, v1);
        }
        return out;
    }

    private static int readInt(byte[] b, int at) {
        return (b[at] & 0xFF) << 24 | (b[at + 1] & 0xFF) << 16 | (b[at + 2] & 0xFF) << 8 | (b[at + 3] & 0xFF);
    }

    private static void writeInt(byte[] b, int at, int v) {
        b[at] = (byte) (v >>> 24);
        b[at + 1] = (byte) (v >>> 16);
        b[at + 2] = (byte) (v >>> 8);
        b[at + 3] = (byte) v;
    }
}
