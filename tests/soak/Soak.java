import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;
import com.tovi.mervon.receiver.common.utils.TokenReference;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Soak test of the native library through a real JVM: many threads call the
 * three native methods at once with good and bad input, every result is
 * checked against the tests' Java model of the token format
 * (TokenReference), and the process's resident memory after warm-up is
 * compared with the one at the end, so that a native leak shows as growth.
 *
 * <p>Settings (system properties): soak.calls (total native calls, default
 * 1000000), soak.threads (8), soak.warmup (share of the calls spent warming
 * up, 0.2), soak.rssToleranceMb (growth allowed after warm-up, 4), soak.seed.
 *
 * <p>Key words are drawn at random and never printed; one call in eight uses
 * 0, 0, 0, whose key only the library knows, so those results are checked by
 * their shape and by their round trip.
 */
public final class Soak {
    private static final long CALLS = Long.getLong("soak.calls", 1_000_000L);
    private static final int THREADS = Integer.getInteger("soak.threads", 8);
    private static final double WARMUP =
            Double.parseDouble(System.getProperty("soak.warmup", "0.2"));
    private static final long RSS_TOLERANCE_KB = Long.getLong("soak.rssToleranceMb", 4L) * 1024;
    private static final long SEED = Long.getLong("soak.seed", 20261216L);
    private static final int REPORTED_FAILURES = 10;
    private static final int MEASURED_PHASES = 4;

    private static final AtomicLong failures = new AtomicLong();
    private static final List<String> failureNotes = new ArrayList<>();

    private Soak() {}

    public static void main(String[] args) throws Exception {
        // Phase 0 warms up; the rest are measured, with the resident memory
        // taken between phases while every thread waits at the barrier.
        final long warmupCalls = (long) (CALLS * WARMUP);
        final long[] phaseCalls = new long[1 + MEASURED_PHASES];
        phaseCalls[0] = warmupCalls;
        for (int p = 1; p <= MEASURED_PHASES; p++) {
            phaseCalls[p] = share(CALLS - warmupCalls, p - 1, MEASURED_PHASES);
        }
        final long[] rss = new long[phaseCalls.length + 1];
        final long[] nanos = new long[phaseCalls.length + 1];
        final int[] reached = {0};
        rss[0] = rssKb();
        nanos[0] = System.nanoTime();
        final CyclicBarrier barrier = new CyclicBarrier(THREADS, () -> {
            reached[0]++;
            rss[reached[0]] = rssKb();
            nanos[reached[0]] = System.nanoTime();
        });
        final Thread[] threads = new Thread[THREADS];
        for (int t = 0; t < THREADS; t++) {
            final int index = t;
            final Worker worker = new Worker(new SplittableRandom(SEED + t));
            threads[t] = new Thread(() -> {
                try {
                    for (long calls : phaseCalls) {
                        worker.run(share(calls, index, THREADS));
                        barrier.await();
                    }
                } catch (Exception e) {
                    fail("worker stopped: " + e);
                }
            }, "soak-" + t);
            threads[t].start();
        }
        for (Thread thread : threads) {
            thread.join();
        }

        final int last = phaseCalls.length;
        final double seconds = (nanos[last] - nanos[0]) / 1e9;
        final double measured = (nanos[last] - nanos[1]) / 1e9;
        final long growth = rss[last] - rss[1];
        System.out.printf(
                "soak: %d calls on %d threads in %.2f s: %.0f calls/s (%.0f calls/s after warm-up)%n",
                CALLS, THREADS, seconds, CALLS / seconds, (CALLS - warmupCalls) / measured);
        System.out.printf("soak: failures: %d%n", failures.get());
        final StringBuilder samples = new StringBuilder();
        for (int p = 2; p <= last; p++) {
            samples.append(p == 2 ? "" : ", ").append(rss[p]);
        }
        System.out.printf(
                "soak: resident memory: %d kB at start, %d kB after %d warm-up calls, then %s kB "
                        + "(growth after warm-up %+d kB, allowed %d kB)%n",
                rss[0], rss[1], warmupCalls, samples, growth, RSS_TOLERANCE_KB);
        synchronized (failureNotes) {
            for (String note : failureNotes) {
                System.out.println("soak: FAIL: " + note);
            }
        }
        boolean ok = failures.get() == 0 && reached[0] == last;
        if (growth > RSS_TOLERANCE_KB) {
            System.out.println("soak: FAIL: resident memory kept growing after warm-up");
            ok = false;
        }
        System.exit(ok ? 0 : 1);
    }

    private static long share(long total, int part, int parts) {
        return total / parts + (part < total % parts ? 1 : 0);
    }

    private static long rssKb() {
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", ""));
                }
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    static void fail(String note) {
        if (failures.incrementAndGet() <= REPORTED_FAILURES) {
            synchronized (failureNotes) {
                failureNotes.add(note);
            }
        }
    }

    /** A token that an earlier call made, with what decrypt must give for it. */
    private static final class Issued {
        final String token;
        final int a, b, c;
        final byte[] plain;

        Issued(String token, int a, int b, int c, byte[] plain) {
            this.token = token;
            this.a = a;
            this.b = b;
            this.c = c;
            this.plain = plain;
        }
    }

    /** One thread's calls; each run(n) makes exactly n native calls. */
    private static final class Worker {
        private final SplittableRandom rng;
        private final Issued[] issued = new Issued[64];
        private int issuedCount;

        Worker(SplittableRandom rng) {
            this.rng = rng;
        }

        void run(long calls) {
            for (long i = 0; i < calls; i++) {
                final boolean defaultKey = rng.nextInt(8) == 0;
                final int a = defaultKey ? 0 : rng.nextInt();
                final int b = defaultKey ? 0 : rng.nextInt();
                final int c = defaultKey || rng.nextInt(4) == 0 ? 0 : rng.nextInt();
                final boolean modelled = !defaultKey && (a | b | c) != 0;
                switch (rng.nextInt(7)) {
                    case 0:
                        encryptNumber(a, b, c, modelled);
                        break;
                    case 1:
                        encryptHex(hexComma(), a, b, c, modelled);
                        break;
                    case 2:
                        encryptHex(junk(), a, b, c, modelled);
                        break;
                    case 3:
                    case 4:
                        decryptIssued();
                        break;
                    case 5:
                        decryptJunk(a, b, c, modelled);
                        break;
                    default:
                        refused(a, b, c);
                        break;
                }
            }
        }

        private void remember(Issued item) {
            issued[issuedCount++ % issued.length] = item;
        }

        private void encryptNumber(int a, int b, int c, boolean modelled) {
            final long value =
                    rng.nextInt(4) == 0 ? rng.nextLong() >> rng.nextInt(64) : rng.nextInt();
            final String[] leads = {"", " ", "\t", "\n  ", "+"};
            final String[] tails = {"", "x", " 7", "abc", ".5", "\u00e9"};
            String lead = leads[rng.nextInt(leads.length)];
            if (value < 0 && lead.equals("+")) {
                lead = "";
            }
            final String text = lead + value + tails[rng.nextInt(tails.length)];
            final byte[] plain = TokenReference.numberBlock((int) value);
            final String token = Base64TeaJniUtils.encrypt(text, a, b, c);
            if (token == null || token.length() != 12 || !token.endsWith("=")
                    || (modelled && !token.equals(TokenReference.token(plain, a, b, c)))) {
                fail("encrypt(\"" + printable(text) + "\") gave " + token);
                return;
            }
            remember(new Issued(token, a, b, c, plain));
        }

        private void encryptHex(String text, int a, int b, int c, boolean modelled) {
            final byte[] payload = TokenReference.hexCommaPayload(text);
            final String token = Base64TeaJniUtils.encryptForHex(text, a, b, c);
            if (payload == null) {
                if (token != null) {
                    fail("encryptForHex(\"" + printable(text) + "\") gave " + token + ", not null");
                }
                return;
            }
            if (token == null || token.length() != (payload.length + 2) / 3 * 4
                    || (modelled && !token.equals(TokenReference.token(payload, a, b, c)))) {
                fail("encryptForHex(\"" + printable(text) + "\") gave " + token);
                return;
            }
            remember(new Issued(token, a, b, c, payload));
        }

        private void decryptIssued() {
            if (issuedCount == 0) {
                refused(1, 2, 3);
                return;
            }
            final Issued item = issued[rng.nextInt(Math.min(issuedCount, issued.length))];
            final byte[] plain = Base64TeaJniUtils.decrypt(item.token, item.a, item.b, item.c);
            if (!Arrays.equals(plain, item.plain)) {
                fail("decrypt(\"" + item.token + "\") gave " + Arrays.toString(plain));
            }
        }

        private void decryptJunk(int a, int b, int c, boolean modelled) {
            final String text = rng.nextBoolean() ? base64Like() : junk();
            final byte[] cipher = TokenReference.lenientBase64(text);
            final boolean accepted = cipher != null && cipher.length > 0 && cipher.length % 8 == 0;
            final byte[] plain = Base64TeaJniUtils.decrypt(text, a, b, c);
            final boolean right = accepted ? plain != null && plain.length == cipher.length
                            && (!modelled
                                    || Arrays.equals(
                                            plain, TokenReference.decipher(cipher, a, b, c)))
                                           : plain == null;
            if (!right) {
                fail("decrypt(\"" + printable(text) + "\") gave " + Arrays.toString(plain));
            }
        }

        private static final String[] REFUSED_BY_ENCRYPT = {null};
        private static final String[] REFUSED_BY_DECRYPT = {
                null, "", "a", "zz", "AAAAA", "AAAAAAAAAAAAAAAA"};
        private static final String[] REFUSED_BY_HEX = {
                null, "", "a", "zz", "0a,zz", "0a1b,g2", " z"};

        private void refused(int a, int b, int c) {
            final int method = rng.nextInt(3);
            final String[] texts = method == 0 ? REFUSED_BY_ENCRYPT
                    : method == 1              ? REFUSED_BY_DECRYPT
                                               : REFUSED_BY_HEX;
            final String text = texts[rng.nextInt(texts.length)];
            final Object got = method == 0 ? Base64TeaJniUtils.encrypt(text, a, b, c)
                    : method == 1          ? Base64TeaJniUtils.decrypt(text, a, b, c)
                                           : Base64TeaJniUtils.encryptForHex(text, a, b, c);
            if (got != null) {
                fail("method " + method + " gave a result for the refused input \""
                        + printable(text) + "\"");
            }
        }

        private String hexComma() {
            final StringBuilder s = new StringBuilder();
            final int items = 1 + rng.nextInt(5);
            final String digits = "0123456789abcdefABCDEF";
            for (int i = 0; i < items; i++) {
                if (i > 0) {
                    s.append(',');
                }
                final int len = rng.nextInt(12);
                for (int j = 0; j < len; j++) {
                    s.append(digits.charAt(rng.nextInt(digits.length())));
                }
            }
            return s.toString();
        }

        private String base64Like() {
            final String alphabet =
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=*";
            final int len = 4 * rng.nextInt(12) + (rng.nextInt(4) == 0 ? rng.nextInt(4) : 0);
            final StringBuilder s = new StringBuilder();
            for (int i = 0; i < len; i++) {
                s.append(alphabet.charAt(rng.nextInt(alphabet.length())));
            }
            return s.toString();
        }

        /** Short text of anything a Java string may hold, NUL and surrogates included. */
        private String junk() {
            final char[] pool = {'0', '7', 'a', 'F', 'g', 'z', ',', ' ', '\t', '+', '-', '=', 'A',
                    '/', '\0', '\u00e9', '\u20ac', '\ud83d', '\ude00', '\uffff'};
            final int len = rng.nextInt(24);
            final StringBuilder s = new StringBuilder();
            for (int i = 0; i < len; i++) {
                s.append(pool[rng.nextInt(pool.length)]);
            }
            return s.toString();
        }
    }

    static String printable(String s) {
        if (s == null) {
            return "<null>";
        }
        final StringBuilder out = new StringBuilder();
        for (char ch : s.toCharArray()) {
            out.append(ch >= 0x20 && ch < 0x7F ? String.valueOf(ch)
                                               : String.format("\\u%04x", (int) ch));
        }
        return out.toString();
    }
}
