import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

/** Shows one token round trip through the native library. */
public final class TokenDemo {
    private TokenDemo() {}

    private static String hex(byte[] bytes) {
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
        String token = Base64TeaJniUtils.encrypt("42", 0, 0, 0);
        System.out.println("encrypt(\"42\", 0, 0, 0)              = " + token);
        System.out.println("decrypt(token, 0, 0, 0)             = "
                + hex(Base64TeaJniUtils.decrypt(token, 0, 0, 0)));
        String hexToken = Base64TeaJniUtils.encryptForHex("0a1b,2c3d", 1, 2, 3);
        System.out.println("encryptForHex(\"0a1b,2c3d\", 1, 2, 3) = " + hexToken);
        System.out.println("decrypt(that, 1, 2, 3)              = "
                + hex(Base64TeaJniUtils.decrypt(hexToken, 1, 2, 3)));
    }
}
