package com.tovi.mervon.receiver.common.utils;

/**
 * TEA tokens for the receiver service, computed by the native library
 * {@code algorithmHttpIotEndDecMervon}.
 *
 * <p>A token is the Base64 text of TEA cipher blocks. The three {@code int}
 * key words form the cipher key; {@code 0, 0, 0} selects the library's
 * default key. Every method returns {@code null} for input it cannot use and
 * never throws an exception of its own. All methods are safe to call from
 * any number of threads at once.
 *
 * <p>The library is the file named by the system property
 * {@code com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library}
 * when it is set; otherwise the first one in {@code java.library.path}, else
 * the copy packed in the jar. A library that does not give this library's
 * known answer is refused with an {@link UnsatisfiedLinkError} naming it.
 */
public final class Base64TeaJniUtils {
    static {
        NativeLibraryLoader.load();
    }

    private Base64TeaJniUtils() {
    }

    /**
     * Enciphers a decimal number, read as C's {@code atoi} reads it, and
     * returns its 12-character token.
     */
    public static native String encrypt(String number, int a, int b, int c);

    /**
     * Deciphers a token and returns the plain bytes with their zero padding
     * (8 bytes for a number token), or {@code null}.
     */
    public static native byte[] decrypt(String token, int a, int b, int c);

    /**
     * Enciphers a payload written as hexadecimal byte pairs separated by
     * commas (each comma is kept as the byte 0x2C) and returns its token.
     */
    public static native String encryptForHex(String hexComma, int a, int b, int c);
}
