package com.tovi.mervon.receiver.common.utils;

public final class Base64TeaJniUtils {
    public static String encrypt(String number, int a, int b, int c) {
        throw new IllegalStateException("stand-in failure");
    }

    public static byte[] decrypt(String token, int a, int b, int c) {
        throw new IllegalStateException("stand-in failure");
    }

    public static String encryptForHex(String hexComma, int a, int b, int c) {
        throw new IllegalStateException("stand-in failure");
    }
}
