import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;

/**
 * Makes one token and reports which library file this JVM mapped to make it,
 * as key=value lines, so that a test can tell which way of loading won.
 * Exits with 3 and the error on standard error when the class cannot load.
 */
public final class LoaderProbe {
    private LoaderProbe() {
    }

    public static void main(String[] args) throws Exception {
        String token;
        try {
            token = Base64TeaJniUtils.encrypt("42", 1, 2, 3);
        } catch (UnsatisfiedLinkError e) {
            System.err.println(e.getMessage());
            System.exit(3);
            return;
        }
        System.out.println("token=" + token);
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int slash = line.indexOf('/');
            if (slash >= 0 && line.contains("algorithmHttpIotEndDecMervon")) {
                Path library = Paths.get(line.substring(slash));
                System.out.println("library=" + library);
                System.out.println("permissions=" + PosixFilePermissions.toString(Files.getPosixFilePermissions(library)));
                return;
            }
        }
        System.out.println("library=none mapped");
    }
}
