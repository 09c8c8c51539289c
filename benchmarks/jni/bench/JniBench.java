package bench;

import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Locale;

/**
 * Nanoseconds per call of the library's native methods, next to the floor
 * (natives that make the same JNI calls and nothing else) and a pure-Java
 * equivalent. After a warm-up, every round times each candidate once, in an
 * order that rotates from round to round, so that a slow stretch of the
 * machine falls on all of them alike; medians over the rounds are reported.
 *
 * <p>usage: java -Dbench.floor=/path/libalgorithmHttpIotEndDecMervon_jni_floor.so
 * [-Dbench.json=FILE] bench.JniBench [rounds] [calls]
 *
 * <p>With {@code bench.json} it also writes every round's nanoseconds per
 * call of each method and candidate to FILE, as JSON, for the pictures of
 * benchmarks/plot_benchmarks.py.
 */
public final class JniBench {
    private static final int A = 0x01234567;
    private static final int B = 0x12345678;
    private static final int C = 0x23456789;
    private static final String NUMBER = "123456789";
    private static final String HEX = "0a1b,2c3d";
    private static final String TOKEN = Base64TeaJniUtils.encrypt(NUMBER, A, B, C);

    private static final String[] METHODS = {"encrypt", "decrypt", "encryptForHex"};
    private static final String[] IMPLS = {"library", "floor", "pure Java"};
    private static final double[] TARGETS = {2.2, 2.2, 2.3};

    private static volatile long sink;

    private JniBench() {}

    // One loop per candidate, so that each call site stays monomorphic.
    private static long run(int method, int impl, int calls) {
        long acc = 0;
        switch (method * 3 + impl) {
            case 0:
                for (int i = 0; i < calls; i++)
                    acc += Base64TeaJniUtils.encrypt(NUMBER, A, B, C).length();
                break;
            case 1:
                for (int i = 0; i < calls; i++) acc += FloorJni.encrypt(NUMBER, A, B, C).length();
                break;
            case 2:
                for (int i = 0; i < calls; i++)
                    acc += PureJavaTea.encrypt(NUMBER, A, B, C).length();
                break;
            case 3:
                for (int i = 0; i < calls; i++) acc += Base64TeaJniUtils.decrypt(TOKEN, A, B, C)[3];
                break;
            case 4:
                for (int i = 0; i < calls; i++) acc += FloorJni.decrypt(TOKEN, A, B, C)[3];
                break;
            case 5:
                for (int i = 0; i < calls; i++) acc += PureJavaTea.decrypt(TOKEN, A, B, C)[3];
                break;
            case 6:
                for (int i = 0; i < calls; i++)
                    acc += Base64TeaJniUtils.encryptForHex(HEX, A, B, C).length();
                break;
            case 7:
                for (int i = 0; i < calls; i++)
                    acc += FloorJni.encryptForHex(HEX, A, B, C).length();
                break;
            case 8:
                for (int i = 0; i < calls; i++)
                    acc += PureJavaTea.encryptForHex(HEX, A, B, C).length();
                break;
            default:
                throw new IllegalArgumentException();
        }
        return acc;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // The pure-Java candidate must compute what the library computes.
    private static void checkAgreement() {
        boolean same = Base64TeaJniUtils.encrypt(NUMBER, A, B, C)
                               .equals(PureJavaTea.encrypt(NUMBER, A, B, C))
                && Arrays.equals(Base64TeaJniUtils.decrypt(TOKEN, A, B, C),
                        PureJavaTea.decrypt(TOKEN, A, B, C))
                && Base64TeaJniUtils.encryptForHex(HEX, A, B, C)
                           .equals(PureJavaTea.encryptForHex(HEX, A, B, C));
        if (!same) {
            throw new IllegalStateException("the pure-Java equivalent disagrees with the library");
        }
    }

    public static void main(String[] args) {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 21;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 200_000;
        System.load(System.getProperty("bench.floor"));
        checkAgreement();

        int candidates = METHODS.length * IMPLS.length;
        for (int w = 0; w < 5; w++) {
            for (int k = 0; k < candidates; k++) {
                sink += run(k / 3, k % 3, calls);
            }
        }

        double[][] perCall = new double[candidates][rounds];
        for (int r = 0; r < rounds; r++) {
            for (int j = 0; j < candidates; j++) {
                int k = (j + r) % candidates;
                long start = System.nanoTime();
                sink += run(k / 3, k % 3, calls);
                perCall[k][r] = (System.nanoTime() - start) / (double) calls;
            }
        }

        System.out.printf("%d rounds of %d calls each, medians in ns per call%n%n", rounds, calls);
        System.out.printf("%-15s %10s %10s %10s %14s %14s %8s%n", "method", "library", "floor",
                "pure Java", "library/floor", "java/library", "target");
        for (int m = 0; m < METHODS.length; m++) {
            double[] ratio = new double[rounds];
            double[] javaRatio = new double[rounds];
            for (int r = 0; r < rounds; r++) {
                ratio[r] = perCall[m * 3][r] / perCall[m * 3 + 1][r];
                javaRatio[r] = perCall[m * 3 + 2][r] / perCall[m * 3][r];
            }
            double libraryOverFloor = median(ratio);
            System.out.printf("%-15s %10.1f %10.1f %10.1f %14.2f %14.2f %8s %s%n", METHODS[m],
                    median(perCall[m * 3]), median(perCall[m * 3 + 1]), median(perCall[m * 3 + 2]),
                    libraryOverFloor, median(javaRatio), "<= " + TARGETS[m],
                    libraryOverFloor <= TARGETS[m] ? "met" : "MISSED");
        }
        System.out.println(
                "\n(library/floor and java/library are medians of the per-round ratios)");
        String json = System.getProperty("bench.json");
        if (json != null) {
            writeJson(Paths.get(json), rounds, calls, perCall);
        }
    }

    // {"rounds": R, "calls": N, "ns_per_call": {"encrypt": {"library": [R values], ...}, ...}}
    private static void writeJson(Path file, int rounds, int calls, double[][] perCall) {
        StringBuilder out = new StringBuilder();
        out.append("{\"rounds\": ").append(rounds).append(", \"calls\": ").append(calls);
        out.append(", \"ns_per_call\": {");
        for (int m = 0; m < METHODS.length; m++) {
            out.append(m == 0 ? "" : ", ").append('"').append(METHODS[m]).append("\": {");
            for (int i = 0; i < IMPLS.length; i++) {
                out.append(i == 0 ? "" : ", ").append('"').append(IMPLS[i]).append("\": [");
                for (int r = 0; r < rounds; r++) {
                    out.append(r == 0 ? "" : ", ")
                            .append(String.format(Locale.ROOT, "%.2f", perCall[m * 3 + i][r]));
                }
                out.append(']');
            }
            out.append('}');
        }
        out.append("}}\n");
        try {
            Files.write(file, out.toString().getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new UncheckedIOException("cannot write " + file, e);
        }
    }
}
