import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

/**
 * Prints the nanoseconds of the first call of Base64TeaJniUtils in this JVM:
 * the class's initialisation, which finds and loads the library, and the
 * call itself.
 */
public final class FirstCall {
    private FirstCall() {}

    public static void main(String[] args) {
        long start = System.nanoTime();
        String token = Base64TeaJniUtils.encrypt("42", 1, 2, 3);
        long nanos = System.nanoTime() - start;
        if (!"sZl2jWFwgEI=".equals(token)) {
            throw new IllegalStateException("wrong token " + token);
        }
        System.out.println(nanos);
    }
}
