package com.tovi.mervon.receiver.common.utils;

/**
 * TEA tokens for the receiver service, computed by the native library
 * {@code algorithmHttpIotEndDecMervon}.
 *
 * <p>A token is the Base64 text of TEA cipher blocks. The three {@code int}
 * key words {@code a, b, c} form the cipher key; {@code 0, 0, 0} selects the
 * default key the library was built with. Every method returns {@code null}
 * for input it cannot use and never throws an exception of its own; when
 * the JVM itself fails (out of memory) its error stays pending and the
 * method returns {@code null}, and when the native heap is exhausted the
 * method returns {@code null} with no exception at all. All methods are
 * safe to call from any number of threads at once.
 *
 * <p>Lengths below are counted in bytes of the text's modified UTF-8 form,
 * as the JVM hands text to native code: an ASCII character is one byte, a
 * character up to U+07FF (and U+0000) two, any other UTF-16 unit three.
 * Where a JVM hands over only the start of a text (JDK 17 does past
 * 2,147,483,646 bytes), every method returns {@code null} rather than an
 * answer for part of its input.
 *
 * <p>The library is the file named by the system property
 * {@code com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library}
 * when it is set; otherwise the first one in {@code java.library.path}, else
 * the copy packed in the jar. A library that lacks these methods or gives
 * another token for a known input is refused with an
 * {@link UnsatisfiedLinkError} naming it; one built with another default
 * key is a deployment's own choice and is taken. On Java 24 and later, code
 * on the class path needs {@code --enable-native-access=ALL-UNNAMED}, and on
 * the module path {@code --enable-native-access=com.tovi.mervon.receiver.common.utils}
 * (the jar's manifest grants it to {@code java -jar}).
 */
public final class Base64TeaJniUtils {
    static {
        NativeLibraryLoader.load();
    }

    private Base64TeaJniUtils() {}

    /**
     * Enciphers a decimal number as one block: its 32 bits, big-endian,
     * followed by four zero bytes.
     *
     * @param number read as C's {@code atoi} reads it: leading white space,
     *     a sign, digits up to the first other character; text without
     *     digits, {@code ""} included, is 0
     * @param a first key word
     * @param b second key word
     * @param c third key word
     * @return the 12-character token, or {@code null} for a {@code null}
     *     number
     */
    public static native String encrypt(String number, int a, int b, int c);

    /**
     * Deciphers a token.
     *
     * @param token the Base64 text of whole 8-byte cipher blocks
     * @param a first key word
     * @param b second key word
     * @param c third key word
     * @return the plain bytes with their zero padding (8 bytes for a number
     *     token), or {@code null} for a {@code null} or empty token, a token
     *     whose modified UTF-8 form is not a multiple of 4 bytes long, or one
     *     that does not decode to whole cipher blocks
     */
    public static native byte[] decrypt(String token, int a, int b, int c);

    /**
     * Enciphers a payload written as hexadecimal byte pairs in
     * comma-separated items: each pair is one byte, each comma is kept as
     * the byte {@code 0x2C}, a last odd character of an item is skipped, and
     * the payload is padded with zero bytes to whole 8-byte blocks.
     *
     * @param hexComma the items, such as {@code "0a1b,2c3d"}
     * @param a first key word
     * @param b second key word
     * @param c third key word
     * @return the token, or {@code null} for a {@code null} text, one that
     *     gives no byte (such as {@code ""} or {@code "a"}), a
     *     pair that C's {@code sscanf("%2x")} does not convert (such as
     *     {@code "zz"}), or a payload whose token would be longer than the
     *     2<sup>31</sup>&nbsp;&minus;&nbsp;1 characters of a Java string
     */
    public static native String encryptForHex(String hexComma, int a, int b, int c);
}
