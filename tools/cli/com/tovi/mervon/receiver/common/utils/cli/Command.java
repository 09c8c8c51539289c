package com.tovi.mervon.receiver.common.utils.cli;

import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

/**
 * A command of the tool: one call of a native method, rendered as text,
 * and the library's documented rules for the values it turns down. A
 * null answer for any other value is a failure of the library, not of
 * the value.
 */
enum Command {
    ENCRYPT("encrypt", "not a number the library accepts") {
        @Override
        String apply(String value, int[] k) {
            return Base64TeaJniUtils.encrypt(value, k[0], k[1], k[2]);
        }

        @Override
        String refusal(String value) {
            return handedWhole(value) ? null : TOO_LONG_FOR_NATIVE_CODE;
        }
    },
    ENCRYPT_HEX("encrypt-hex", "not hex byte pairs the library accepts") {
        @Override
        String apply(String value, int[] k) {
            return Base64TeaJniUtils.encryptForHex(value, k[0], k[1], k[2]);
        }

        @Override
        String refusal(String value) {
            if (!handedWhole(value)) {
                return TOO_LONG_FOR_NATIVE_CODE;
            }
            long payload = hexCommaPayload(value);
            if (payload <= 0) {
                return defaultRefusal;
            }
            long blocks = (payload + 7) / 8;
            long tokenCharacters = (blocks * 8 + 2) / 3 * 4;
            return tokenCharacters <= Integer.MAX_VALUE
                    ? null
                    : "its token would be longer than a Java string can be";
        }
    },
    DECRYPT("decrypt", "not a token of whole cipher blocks") {
        @Override
        String apply(String value, int[] k) {
            byte[] plain = Base64TeaJniUtils.decrypt(value, k[0], k[1], k[2]);
            if (plain == null) {
                return null;
            }
            String number = numberIn(plain);
            return number == null ? hex(plain) : hex(plain) + " " + number;
        }

        @Override
        String remark(String result) {
            // A block without its number after it.
            if (result.length() != 2 * BLOCK) {
                return null;
            }
            return "not the token of a number: its block ends in " + result.substring(BLOCK)
                    + ", not in four zero bytes (a token made under another key, or of bytes"
                    + " that are no number)";
        }

        @Override
        String refusal(String value) {
            if (!handedWhole(value)) {
                return TOO_LONG_FOR_NATIVE_CODE;
            }
            long length = modifiedUtf8Length(value);
            if (length == 0 || length % 4 != 0) {
                return defaultRefusal;
            }
            // The decoder counts an '=' in each of the last two bytes as
            // padding; the byte before the last is the character before
            // the last only when the last is a one-byte character.
            int last = value.length() - 1;
            long padding = value.charAt(last) == '=' ? 1 : 0;
            if (modifiedUtf8Length(value.charAt(last)) == 1 && value.charAt(last - 1) == '=') {
                padding++;
            }
            long cipherBytes = length / 4 * 3 - padding;
            return cipherBytes > 0 && cipherBytes % 8 == 0 ? null : defaultRefusal;
        }
    };

    final String word;
    final String defaultRefusal;

    Command(String word, String defaultRefusal) {
        this.word = word;
        this.defaultRefusal = defaultRefusal;
    }

    /** Returns the result line, or null when the library gives no answer. */
    abstract String apply(String value, int[] key);

    /** Why the library may turn the value down, or null when it must answer it. */
    abstract String refusal(String value);

    /**
     * What the reader of a result line should be told beside it, on standard
     * error, or null. A remark leaves the line and the exit status as they are.
     */
    String remark(String result) {
        return null;
    }

    static Command named(String word) {
        for (Command c : values()) {
            if (c.word.equals(word)) {
                return c;
            }
        }
        return null;
    }

    private static final String TOO_LONG_FOR_NATIVE_CODE =
            "longer than this JVM may hand whole to native code";
    // The longest text, in bytes of modified UTF-8, that every JVM hands to
    // native code whole; JDK 17 cuts a longer one, which the library then
    // turns down.
    private static final long LONGEST_WHOLE_TEXT = Integer.MAX_VALUE - 1L;

    private static boolean handedWhole(String value) {
        return modifiedUtf8Length(value) <= LONGEST_WHOLE_TEXT;
    }

    /** The bytes of a character in modified UTF-8, the form the JVM hands to native code. */
    private static int modifiedUtf8Length(char c) {
        return c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }

    private static long modifiedUtf8Length(String text) {
        long bytes = 0;
        for (int i = 0; i < text.length(); i++) {
            bytes += modifiedUtf8Length(text.charAt(i));
        }
        return bytes;
    }

    /**
     * The payload bytes the library makes of a hex-comma text, read byte by
     * byte of its modified UTF-8 form as the library reads it: a comma is a
     * byte of its own, and each item gives one byte per pair, a last odd
     * byte skipped. -1 when a pair is one that C's sscanf("%2x") does not
     * convert. Every byte of a character beyond ASCII is neither a digit nor
     * white space, a sign or a comma.
     */
    private static long hexCommaPayload(String text) {
        long payload = 0;
        int pairStart = -1;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            int bytes = modifiedUtf8Length(c);
            for (int b = 0; b < bytes; b++) {
                int value = bytes == 1 ? c : 0x80;
                if (value == ',') {
                    payload++;
                    pairStart = -1;
                } else if (pairStart < 0) {
                    pairStart = value;
                } else {
                    if (!pairConverts(pairStart, value)) {
                        return -1;
                    }
                    payload++;
                    pairStart = -1;
                }
            }
        }
        return payload;
    }

    /**
     * Whether sscanf("%2x") converts the pair: a hex digit first, or white
     * space or a sign and then a hex digit.
     */
    private static boolean pairConverts(int first, int second) {
        boolean leads =
                first == ' ' || (first >= '\t' && first <= '\r') || first == '+' || first == '-';
        return hexDigit(first) || (leads && hexDigit(second));
    }

    private static boolean hexDigit(int c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // The bytes of a cipher block.
    static final int BLOCK = 8;

    /**
     * The number a number's token carries: its plain text is one block, the
     * number's four bytes, most significant first, then four zero bytes of
     * padding. Null for any other plain text.
     */
    static String numberIn(byte[] plain) {
        if (plain.length != BLOCK || plain[4] != 0 || plain[5] != 0 || plain[6] != 0
                || plain[7] != 0) {
            return null;
        }
        int number = (plain[0] & 0xFF) << 24 | (plain[1] & 0xFF) << 16 | (plain[2] & 0xFF) << 8
                | (plain[3] & 0xFF);
        return Integer.toString(number);
    }

    static String hex(byte[] bytes) {
        char[] digits = "0123456789abcdef".toCharArray();
        StringBuilder out = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) {
            out.append(digits[(b >> 4) & 0xF]).append(digits[b & 0xF]);
        }
        return out.toString();
    }
}
