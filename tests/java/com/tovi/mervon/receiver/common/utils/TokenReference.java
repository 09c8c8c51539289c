package com.tovi.mervon.receiver.common.utils;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Base64;

/**
 * The token format written out plainly in Java, so that the tests compare
 * the native library with an independent model rather than with itself: TEA
 * with big-endian words under the key a, b, c, 0 (or the test build's default
 * key for 0, 0, 0), the JDK's Base64 for encoding, the lenient decoding, the
 * hex-comma payload, and the characters as the library receives them
 * (modified UTF-8). The JUnit tests and the soak test share it.
 */
public final class TokenReference {
    private static final int DELTA = 0x9E3779B9;

    private TokenReference() {}

    /** The token of a plain text under the key words a, b, c. */
    public static String token(byte[] plain, int a, int b, int c) {
        return Base64.getEncoder().encodeToString(encipher(plain, key(a, b, c)));
    }

    /** The plain text of whole cipher blocks under the key words a, b, c; the padding is kept. */
    public static byte[] decipher(byte[] cipher, int a, int b, int c) {
        final int[] k = key(a, b, c);
        final byte[] out = cipher.clone();
        for (int at = 0; at < out.length; at += 8) {
            int v0 = readInt(out, at);
            int v1 = readInt(out, at + 4);
            int sum = DELTA << 5;
            for (int round = 0; round < 32; round++) {
                v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >>> 5) + k[3]);
                v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >>> 5) + k[1]);
                sum -= DELTA;
            }
            writeInt(out, at, v0);
            writeInt(out, at + 4, v1);
        }
        return out;
    }

    /** The 8-byte plain block of a number token. */
    public static byte[] numberBlock(int n) {
        return new byte[] {
                (byte) (n >>> 24), (byte) (n >>> 16), (byte) (n >>> 8), (byte) n, 0, 0, 0, 0};
    }

    /** Bytes written as hex digits, padded with zero bytes to whole blocks. */
    public static byte[] blocks(String hex) {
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
            throw new IllegalStateException(
                    "start the JVM with -Dtea.test.key.file=<test key file>");
        }
        String hex;
        try {
            hex = new String(Files.readAllBytes(Paths.get(file)), StandardCharsets.US_ASCII)
                          .replaceAll("\\s", "");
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

    /**
     * The payload that encryptForHex enciphers, padded to whole blocks: one
     * byte per pair of each item, as C's sscanf("%2x") reads it, and 0x2C
     * between items; null when a pair does not convert or nothing is left.
     */
    public static byte[] hexCommaPayload(String text) {
        final byte[] chars = modifiedUtf8(text);
        final ByteArrayOutputStream out = new ByteArrayOutputStream();
        int start = 0;
        for (int i = 0; i <= chars.length; i++) {
            if (i < chars.length && chars[i] != ',') {
                continue;
            }
            for (int p = start; p + 1 < i; p += 2) {
                final int v = hexPair(chars[p] & 0xFF, chars[p + 1] & 0xFF);
                if (v < 0) {
                    return null;
                }
                out.write(v);
            }
            if (i < chars.length) {
                out.write(',');
            }
            start = i + 1;
        }
        if (out.size() == 0) {
            return null;
        }
        return Arrays.copyOf(out.toByteArray(), (out.size() + 7) / 8 * 8);
    }

    /**
     * What the library's lenient decoder reads from a text: null when its
     * length is not a multiple of 4; otherwise a character outside the
     * alphabet, "=" included, reads as 0, and a "=" in each of the last two
     * places drops one byte.
     */
    public static byte[] lenientBase64(String text) {
        final byte[] chars = modifiedUtf8(text);
        final int n = chars.length;
        if (n % 4 != 0) {
            return null;
        }
        final int pads = n == 0 ? 0 : (chars[n - 1] == '=' ? 1 : 0) + (chars[n - 2] == '=' ? 1 : 0);
        final String alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        final byte[] out = new byte[n / 4 * 3];
        for (int g = 0; g < n / 4; g++) {
            int v = 0;
            for (int j = 0; j < 4; j++) {
                final int at = alphabet.indexOf(chars[4 * g + j] & 0xFF);
                v = v << 6 | Math.max(at, 0);
            }
            out[3 * g] = (byte) (v >> 16);
            out[3 * g + 1] = (byte) (v >> 8);
            out[3 * g + 2] = (byte) v;
        }
        return Arrays.copyOf(out, out.length - pads);
    }

    private static byte[] modifiedUtf8(String s) {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (char ch : s.toCharArray()) {
            if (ch != 0 && ch < 0x80) {
                out.write(ch);
            } else if (ch < 0x800) {
                out.write(0xC0 | ch >> 6);
                out.write(0x80 | ch & 0x3F);
            } else {
                out.write(0xE0 | ch >> 12);
                out.write(0x80 | ch >> 6 & 0x3F);
                out.write(0x80 | ch & 0x3F);
            }
        }
        return out.toByteArray();
    }

    private static int hexDigit(int c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    /** What C's sscanf(pair, "%2x") stores, or -1 when it converts nothing. */
    private static int hexPair(int first, int second) {
        if (first == ' ' || (first >= '\t' && first <= '\r')) {
            return hexDigit(second);
        }
        if (first == '+' || first == '-') {
            final int d = hexDigit(second);
            return d < 0 ? -1 : first == '-' ? (256 - d) & 0xFF : d;
        }
        final int high = hexDigit(first);
        if (high < 0) {
            return -1;
        }
        final int low = hexDigit(second);
        return low < 0 ? high : high << 4 | low;
    }

    /** Whole blocks after zero padding, each enciphered alone under the key words k. */
    public static byte[] encipher(byte[] plain, int[] k) {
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
        return (b[at] & 0xFF) << 24 | (b[at + 1] & 0xFF) << 16 | (b[at + 2] & 0xFF) << 8
                | (b[at + 3] & 0xFF);
    }

    private static void writeInt(byte[] b, int at, int v) {
        b[at] = (byte) (v >>> 24);
        b[at + 1] = (byte) (v >>> 16);
        b[at + 2] = (byte) (v >>> 8);
        b[at + 3] = (byte) v;
    }
}
