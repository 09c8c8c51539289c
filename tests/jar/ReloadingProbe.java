import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;

/**
 * Loads Base64TeaJniUtils from the jar in LOADERS class loaders held at
 * once, as an application server with that many webapps (or redeploys not
 * yet collected), checks each one's token, then drops them and waits until
 * every one has been collected and its library unmapped; and again, ROUNDS
 * times (0: until killed). Prints rounds=N and the copies that answered
 * (each class loader's file, as the command line's library names it), and
 * exits with 0 when every token was right; prints the first failure and
 * exits with 1 otherwise.
 * usage: ReloadingProbe JAR TOKEN ROUNDS LOADERS
 */
public final class ReloadingProbe {
    private static final String UTILS = "com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils";
    private static final long COLLECT_MILLIS = 20_000;

    private ReloadingProbe() {}

    public static void main(String[] args) throws Exception {
        URL jar = Paths.get(args[0]).toUri().toURL();
        String want = args[1];
        long rounds = Long.parseLong(args[2]);
        int loaders = Integer.parseInt(args[3]);
        TreeSet<String> copies = new TreeSet<>();
        long done = 0;
        for (; rounds == 0 || done < rounds; done++) {
            List<WeakReference<ClassLoader>> dropped = new ArrayList<>();
            for (int i = 0; i < loaders; i++) {
                dropped.add(loadOne(jar, want, copies, "round " + (done + 1) + ", loader " + (i + 1)));
            }
            collect(dropped, done + 1);
        }
        System.out.println("rounds=" + done);
        System.out.println("copies=" + String.join(" ", copies));
    }

    /**
     * One class loader's first call, in a frame of its own so that nothing
     * of the loader stays reachable once it returns.
     */
    private static WeakReference<ClassLoader> loadOne(
            URL jar, String want, TreeSet<String> copies, String which) throws Exception {
        try {
            URLClassLoader loader = new URLClassLoader(new URL[] {jar}, null);
            Class<?> utils = Class.forName(UTILS, true, loader);
            Method encrypt = utils.getMethod("encrypt", String.class, int.class, int.class, int.class);
            Object token = encrypt.invoke(null, "42", 1, 2, 3);
            if (!want.equals(token)) {
                fail(which + " gave " + token);
            }
            Method library =
                    Class.forName(UTILS.replace("Base64TeaJniUtils", "NativeLibraryLoader"), false, loader)
                            .getDeclaredMethod("loadedLibrary");
            library.setAccessible(true);
            String file = (String) library.invoke(null);
            copies.add(file.substring(0, file.indexOf(" (")));
            loader.close();
            return new WeakReference<>(loader);
        } catch (ReflectiveOperationException | LinkageError e) {
            Throwable cause = e.getCause() != null ? e.getCause() : e;
            fail(which + " failed: " + cause);
            return null;
        }
    }

    /** Waits until every dropped loader is collected and no copy of the library stays mapped. */
    private static void collect(List<WeakReference<ClassLoader>> dropped, long round) throws Exception {
        long deadline = System.currentTimeMillis() + COLLECT_MILLIS;
        while (dropped.stream().anyMatch(ref -> ref.get() != null) || mapped()) {
            if (System.currentTimeMillis() > deadline) {
                fail("round " + round + ": the dropped class loaders were not collected and unloaded");
            }
            System.gc();
            Thread.sleep(20);
        }
    }

    private static boolean mapped() throws Exception {
        return Files.readAllLines(Paths.get("/proc/self/maps"))
                .stream()
                .anyMatch(line -> line.contains("algorithmHttpIotEndDecMervon"));
    }

    private static void fail(String why) {
        System.out.println(why);
        System.exit(1);
    }
}
