import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

/** The README's Java lines as a program: one token round trip under each kind of key. */
public final class TokenDemo {
    private TokenDemo() {}

    private static String toHex(byte[] bytes) {
        if (bytes == null) {
            return "null";
        }
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) {
            out.append(String.format("%02x", b & 0xFF));
        }
        return out.toString();
    }

    public static void main(String[] args) {
        String token = Base64TeaJniUtils.encrypt("42", 0, 0, 0);   // 12 characters, ends in "="
        byte[] plain = Base64TeaJniUtils.decrypt(token, 0, 0, 0);  // 00 00 00 2a 00 00 00 00
        String hex   = Base64TeaJniUtils.encryptForHex("0a1b,2c3d", 1, 2, 3);
        System.out.println("encrypt(\"42\", 0, 0, 0)              = " + token);
        System.out.println("decrypt(token, 0, 0, 0)             = " + toHex(plain));
        System.out.println("encryptForHex(\"0a1b,2c3d\", 1, 2, 3) = " + hex);
        System.out.println("decrypt(hex, 1, 2, 3)               = "
                + toHex(Base64TeaJniUtils.decrypt(hex, 1, 2, 3)));
    }
}
