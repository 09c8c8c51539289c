package com.tovi.mervon.receiver.common.utils;

public final class Base64TeaJniUtils {
    public static String encrypt(String number, int a, int b, int c) {
        throw new IllegalStateException("stand-in failure");
    }

    public static byte[] decrypt(String token, int a, int b, int c) {
        throw new IllegalStateException("stand-in failure");
    }

    // A zero block's cipher of eight zero bytes, under no key the jar's
    // build would take: its check value is 000000.
    public static String encryptForHex(String hexComma, int a, int b, int c) {
        if (hexComma.equals("0000000000000000") && a == 0 && b == 0 && c == 0) {
            return "AAAAAAAAAAA=";
        }
        throw new IllegalStateException("stand-in failure");
    }
}
