package com.tovi.mervon.receiver.common.utils;

/**
 * The class under the same name, but with instance methods: the library's
 * methods get the object where they would get the class, and must behave the
 * same since they never look at it.
 */
public final class Base64TeaJniUtils {
    static {
        System.loadLibrary("algorithmHttpIotEndDecMervon");
    }

    public native String encrypt(String number, int a, int b, int c);

    public native byte[] decrypt(String token, int a, int b, int c);

    public native String encryptForHex(String hexComma, int a, int b, int c);
}
