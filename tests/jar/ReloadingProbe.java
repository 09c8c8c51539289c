import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;

/**
 * Loads Base64TeaJniUtils from the jar in a new class loader again and
 * again, as an application server that keeps redeploying, so that each load
 * takes a copy of its own, and checks every token. Prints loads=N and exits
 * with 0 when every token was right; prints the first failure and exits
 * with 1 otherwise.
 * usage: ReloadingProbe JAR TOKEN LOADS   (LOADS 0: until killed)
 */
public final class ReloadingProbe {
    private ReloadingProbe() {}

    public static void main(String[] args) throws Exception {
        URL jar = Paths.get(args[0]).toUri().toURL();
        String want = args[1];
        long loads = Long.parseLong(args[2]);
        long done = 0;
        for (; loads == 0 || done < loads; done++) {
            try (URLClassLoader loader = new URLClassLoader(new URL[] {jar}, null)) {
                Class<?> utils = Class.forName(
                        "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils", true, loader);
                Method encrypt =
                        utils.getMethod("encrypt", String.class, int.class, int.class, int.class);
                Object token = encrypt.invoke(null, "42", 1, 2, 3);
                if (!want.equals(token)) {
                    System.out.println("load " + (done + 1) + " gave " + token);
                    System.exit(1);
                }
            } catch (ReflectiveOperationException | LinkageError e) {
                Throwable cause = e.getCause() != null ? e.getCause() : e;
                System.out.println("load " + (done + 1) + " failed: " + cause);
                System.exit(1);
            }
        }
        System.out.println("loads=" + done);
    }
}
