import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Arrays;

/**
 * Makes one token and reports, as key=value lines, which library file this
 * JVM mapped to make it (library), whether that file is already gone
 * (deleted), its permissions (or "unknown" where /proc/self/map_files is
 * closed to this user), and the library's entries in the folder given as
 * the only argument (left), so that a test can tell which way of loading
 * won.
 * Exits with 3 and the error on standard error when the class cannot load.
 */
public final class LoaderProbe {
    private static final String DELETED = " (deleted)";

    private LoaderProbe() {}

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
        if (args.length > 0) {
            String[] left = new File(args[0]).list(
                    (folder, name) -> name.startsWith("algorithmHttpIotEndDecMervon"));
            Arrays.sort(left);
            System.out.println("left=" + String.join(" ", left));
        }
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int slash = line.indexOf('/');
            if (slash >= 0 && line.contains("algorithmHttpIotEndDecMervon")) {
                String library = line.substring(slash);
                boolean deleted = library.endsWith(DELETED);
                System.out.println("library="
                        + (deleted ? library.substring(0, library.length() - DELETED.length())
                                   : library));
                System.out.println("deleted=" + deleted);
                System.out.println(
                        "permissions=" + permissions(line.substring(0, line.indexOf(' '))));
                return;
            }
        }
        System.out.println("library=none mapped");
    }

    /** The permissions of the file mapped at this address range, even once deleted. */
    private static String permissions(String range) {
        try {
            return PosixFilePermissions.toString(
                    Files.getPosixFilePermissions(Paths.get("/proc/self/map_files", range)));
        } catch (IOException e) {
            return "unknown";
        }
    }
}
