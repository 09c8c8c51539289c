package bench;

/** Natives of the library's signatures that do no codec work: the floor. */
final class FloorJni {
    private FloorJni() {}

    static native String encrypt(String number, int a, int b, int c);

    static native byte[] decrypt(String token, int a, int b, int c);

    static native String encryptForHex(String hexComma, int a, int b, int c);
}
