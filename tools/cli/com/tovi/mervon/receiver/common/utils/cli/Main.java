package com.tovi.mervon.receiver.common.utils.cli;

import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;

/**
 * The jar's command line: makes and reads tokens the way the receiver
 * service does, one value from the arguments or one per line from standard
 * input.
 *
 * <p>Exit status: 0 when every value went through, 1 when the library turned
 * at least one down, 2 for a usage error, 3 when the native library cannot
 * be loaded.
 */
public final class Main {
    static final int OK = 0;
    static final int REJECTED = 1;
    static final int USAGE = 2;
    static final int NO_LIBRARY = 3;

    private static final String PROGRAM = "java -jar algorithmHttpIotEndDecMervon.jar";
    private static final String USAGE_TEXT = String.join(System.lineSeparator(),
            "usage: " + PROGRAM + " COMMAND [VALUE] [--key A,B,C]",
            "",
            "commands:",
            "  encrypt NUMBER      print the token of a decimal number (read as C's atoi reads it)",
            "  encrypt-hex TEXT    print the token of hex byte pairs; each comma is kept as the byte 2c",
            "  decrypt TOKEN       print the plain bytes of a token as lower-case hex, padding included",
            "",
            "With no VALUE, reads one value per line from standard input and prints one",
            "line per value; a value the library turns down leaves its line empty.",
            "",
            "options:",
            "  --key A,B,C         the three key words: decimal ints, or 0x and up to 8 hex",
            "                      digits; 0,0,0 (the default) selects the library's default key",
            "  --                  end of options, for a value that starts with --",
            "  --help              print this text",
            "",
            "exit status: 0 all values done, 1 some value turned down, 2 usage error,",
            "             3 the native library cannot be loaded");

    private Main() {
    }

    public static void main(String[] args) {
        int status;
        try {
            status = run(args);
        } catch (UnsatisfiedLinkError e) {
            System.out.flush();
            System.err.println("error: " + e.getMessage());
            status = NO_LIBRARY;
        }
        System.exit(status);
    }

    /** A command of the tool: one call of a native method, rendered as text. */
    private enum Command {
        ENCRYPT("encrypt", "not a number the library accepts") {
            @Override
            String apply(String value, int[] k) {
                return Base64TeaJniUtils.encrypt(value, k[0], k[1], k[2]);
            }
        },
        ENCRYPT_HEX("encrypt-hex", "not hex byte pairs the library accepts") {
            @Override
            String apply(String value, int[] k) {
                return Base64TeaJniUtils.encryptForHex(value, k[0], k[1], k[2]);
            }
        },
        DECRYPT("decrypt", "not a token of whole cipher blocks") {
            @Override
            String apply(String value, int[] k) {
                byte[] plain = Base64TeaJniUtils.decrypt(value, k[0], k[1], k[2]);
                return plain == null ? null : hex(plain);
            }
        };

        final String word;
        final String refusal;

        Command(String word, String refusal) {
            this.word = word;
            this.refusal = refusal;
        }

        /** Returns the result line, or null when the library turns the value down. */
        abstract String apply(String value, int[] key);

        static Command named(String word) {
            for (Command c : values()) {
                if (c.word.equals(word)) {
                    return c;
                }
            }
            return null;
        }
    }

    static int run(String[] args) {
        Command command = null;
        String value = null;
        int[] key = {0, 0, 0};
        boolean optionsEnded = false;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (!optionsEnded && arg.equals("--help")) {
                System.out.println(USAGE_TEXT);
                return OK;
            } else if (!optionsEnded && arg.equals("--")) {
                optionsEnded = true;
            } else if (!optionsEnded && (arg.equals("--key") || arg.startsWith("--key="))) {
                String words;
                if (arg.equals("--key")) {
                    if (++i == args.length) {
                        return usage("--key needs a value A,B,C");
                    }
                    words = args[i];
                } else {
                    words = arg.substring("--key=".length());
                }
                key = parseKey(words);
                if (key == null) {
                    return usage("--key takes three comma-separated 32-bit words, such as 1,2,3 or 0x1,0x2,0x3; got '"
                            + words + "'");
                }
            } else if (!optionsEnded && arg.startsWith("--")) {
                return usage("unknown option " + arg);
            } else if (command == null) {
                command = Command.named(arg);
                if (command == null) {
                    return usage("unknown command '" + arg + "'");
                }
            } else if (value == null) {
                value = arg;
            } else {
                return usage("one value at a time; give none to read values from standard input");
            }
        }
        if (command == null) {
            return usage("no command given");
        }
        if (value != null) {
            return single(command, value, key);
        }
        try {
            return batch(command, key);
        } catch (IOException e) {
            System.err.println("error: reading standard input: " + e.getMessage());
            return REJECTED;
        }
    }

    private static int single(Command command, String value, int[] key) {
        String result = command.apply(value, key);
        if (result == null) {
            System.err.println("error: " + command.word + ": " + quote(value) + ": " + command.refusal);
            return REJECTED;
        }
        System.out.println(result);
        return OK;
    }

    private static int batch(Command command, int[] key) throws IOException {
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        PrintWriter out = new PrintWriter(new OutputStreamWriter(System.out, StandardCharsets.UTF_8));
        int status = OK;
        long lineNumber = 0;
        for (String line; (line = in.readLine()) != null;) {
            lineNumber++;
            String result = command.apply(line, key);
            if (result == null) {
                // Flushed first so that, on a terminal, the message follows
                // the results before it.
                out.flush();
                System.err.println("error: line " + lineNumber + ": " + command.word + ": " + quote(line)
                        + ": " + command.refusal);
                status = REJECTED;
                out.println();
            } else {
                out.println(result);
            }
        }
        out.flush();
        return status;
    }

    private static int usage(String problem) {
        PrintStream err = System.err;
        err.println("error: " + problem);
        err.println(USAGE_TEXT);
        return USAGE;
    }

    /** Parses "A,B,C"; null when it is not three 32-bit words. */
    static int[] parseKey(String text) {
        String[] parts = text.split(",", -1);
        if (parts.length != 3) {
            return null;
        }
        int[] key = new int[3];
        for (int i = 0; i < 3; i++) {
            String part = parts[i].trim();
            try {
                if (part.startsWith("0x") || part.startsWith("0X")) {
                    String digits = part.substring(2);
                    // parseUnsignedInt would also take a sign here; a key word
                    // in hex is a bit pattern and has none.
                    if (digits.isEmpty() || digits.charAt(0) == '+' || digits.charAt(0) == '-') {
                        return null;
                    }
                    key[i] = Integer.parseUnsignedInt(digits, 16);
                } else {
                    key[i] = Integer.parseInt(part);
                }
            } catch (NumberFormatException e) {
                return null;
            }
        }
        return key;
    }

    static String hex(byte[] bytes) {
        char[] digits = "0123456789abcdef".toCharArray();
        StringBuilder out = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) {
            out.append(digits[(b >> 4) & 0xF]).append(digits[b & 0xF]);
        }
        return out.toString();
    }

    /** Quotes a value for a message, with control characters made visible. */
    static String quote(String value) {
        StringBuilder out = new StringBuilder("'");
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if (c < 0x20 || c == 0x7F) {
                out.append(String.format("\\x%02x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('\'').toString();
    }
}
