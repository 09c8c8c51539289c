import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;

/**
 * Loads Base64TeaJniUtils from the jar in two separate class loaders, as an
 * application server does on redeploying, and prints one token from each.
 * A JVM binds a library file to one class loader only, so the second must
 * find a way of its own.
 * usage: TwoLoadersProbe JAR
 */
public final class TwoLoadersProbe {
    private TwoLoadersProbe() {}

    public static void main(String[] args) throws Exception {
        URL jar = Paths.get(args[0]).toUri().toURL();
        for (int i = 0; i < 2; i++) {
            URLClassLoader loader = new URLClassLoader(new URL[] {jar}, null);
            Class<?> utils = Class.forName(
                    "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils", true, loader);
            Method encrypt =
                    utils.getMethod("encrypt", String.class, int.class, int.class, int.class);
            System.out.println(encrypt.invoke(null, "42", 1, 2, 3));
        }
    }
}
