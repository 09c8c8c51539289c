package bench;

import java.nio.ByteBuffer;
import java.util.Base64;

/**
 * What a Java user would write instead of the library: TEA in Java with
 * java.util.Base64, for the inputs the benchmark uses (well-formed tokens,
 * non-zero key words).
 */
final class PureJavaTea {
    private static final int DELTA = 0x9E3779B9;

    private PureJavaTea() {}

    private static void encipher(byte[] buf, int a, int b, int c) {
        ByteBuffer bb = ByteBuffer.wrap(buf);
        for (int off = 0; off < buf.length; off += 8) {
            int y = bb.getInt(off);
            int z = bb.getInt(off + 4);
            int sum = 0;
            for (int i = 0; i < 32; i++) {
                sum += DELTA;
                y += ((z << 4) + a) ^ (z + sum) ^ ((z >>> 5) + b);
                z += ((y << 4) + c) ^ (y + sum) ^ (y >>> 5);
            }
            bb.putInt(off, y);
            bb.putInt(off + 4, z);
        }
    }

    private static void decipher(byte[] buf, int a, int b, int c) {
        ByteBuffer bb = ByteBuffer.wrap(buf);
        for (int off = 0; off < buf.length; off += 8) {
            int y = bb.getInt(off);
            int z = bb.getInt(off + 4);
            int sum = DELTA << 5;
            for (int i = 0; i < 32; i++) {
                z -= ((y << 4) + c) ^ (y + sum) ^ (y >>> 5);
                y -= ((z << 4) + a) ^ (z + sum) ^ ((z >>> 5) + b);
                sum -= DELTA;
            }
            bb.putInt(off, y);
            bb.putInt(off + 4, z);
        }
    }

    static String encrypt(String number, int a, int b, int c) {
        byte[] block = new byte[8];
        ByteBuffer.wrap(block).putInt(Integer.parseInt(number.trim()));
        encipher(block, a, b, c);
        return Base64.getEncoder().encodeToString(block);
    }

    static byte[] decrypt(String token, int a, int b, int c) {
        byte[] plain = Base64.getDecoder().decode(token);
        if (plain.length == 0 || plain.length % 8 != 0) {
            return null;
        }
        decipher(plain, a, b, c);
        return plain;
    }

    static String encryptForHex(String hexComma, int a, int b, int c) {
        byte[] payload = new byte[(hexComma.length() + 7) & ~7];
        int used = 0;
        int item = 0;
        for (int i = 0; i <= hexComma.length(); i++) {
            if (i == hexComma.length() || hexComma.charAt(i) == ',') {
                for (int p = item; p + 1 < i; p += 2) {
                    payload[used++] = (byte) Integer.parseInt(hexComma.substring(p, p + 2), 16);
                }
                if (i < hexComma.length()) {
                    payload[used++] = ',';
                }
                item = i + 1;
            }
        }
        byte[] block = java.util.Arrays.copyOf(payload, (used + 7) & ~7);
        encipher(block, a, b, c);
        return Base64.getEncoder().encodeToString(block);
    }
}
