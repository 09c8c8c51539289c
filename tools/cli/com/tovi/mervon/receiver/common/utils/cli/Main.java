package com.tovi.mervon.receiver.common.utils.cli;

import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * The jar's command line: makes and reads tokens the way the receiver
 * service does, one value from the arguments or one per line from standard
 * input.
 *
 * <p>Its exit statuses are those of {@link Status}.
 * Every failure is one {@code error:} line on standard error, never a stack
 * trace; a failure that stops a batch comes after the answers to the lines
 * before it.
 */
public final class Main {
    /**
     * The exit statuses, in order of their codes. The usage text lists them
     * from here, and the README's table is held to this list by its test.
     */
    enum Status {
        OK("every value went through"),
        REJECTED("at least one value was turned down; every other line was answered"),
        USAGE("usage error (unknown command or option, bad or repeated --key)"),
        NO_LIBRARY("the native library cannot be loaded, or is not this library"),
        OUTPUT_FAILED(
                "standard output cannot be written (a full disk, a pipe closed by its reader)"),
        INPUT_FAILED("standard input cannot be read, is not open, or is not text"),
        OUT_OF_MEMORY("memory ran out: the JVM's (raise it with java -Xmx...), or the native heap,"
                + " when the library answers no value that its null rules accept"),
        UNEXPECTED("any other failure; the line names the Java exception");

        final String meaning;

        Status(String meaning) {
            this.meaning = meaning;
        }

        int code() {
            return ordinal();
        }

        static String table() {
            StringBuilder lines = new StringBuilder("exit status:");
            for (Status status : values()) {
                lines.append("\n  ").append(status.code()).append("  ").append(status.meaning);
            }
            return lines.toString();
        }
    }

    private static final int QUOTED_CHARACTERS = 64;
    private static final String LIBRARY_COMMAND = "library";
    private static final String PROGRAM = "java -jar algorithmHttpIotEndDecMervon.jar";
    private static final String USAGE_TEXT = String.join("\n",
            "usage: " + PROGRAM + " COMMAND [VALUE] [--key A,B,C]", "", "commands:",
            "  encrypt NUMBER      print the token of a decimal number (read as C's atoi reads it)",
            "  encrypt-hex TEXT    print the token of hex byte pairs; each comma is kept as the byte 2c",
            "  decrypt TOKEN       print the plain bytes of a token as lower-case hex, padding included;",
            "                      its length in bytes of Java's modified UTF-8 must be a multiple of 4",
            "  library             print the file of the native library that answers, and how it was",
            "                      found: the system property, java.library.path or the jar's copy",
            "", "With no VALUE, reads one value per line from standard input and prints one",
            "line per value; a value the library turns down leaves its line empty. Only",
            "a newline ends a line; one carriage return before it is dropped. Input with",
            "a NUL byte (UTF-16, binary) is not text and stops the run with status 5.", "",
            "options:",
            "  --key A,B,C         the three key words, no spaces: decimal ints, or 0x and 1 to 8",
            "                      hex digits; 0,0,0 (the default) selects the library's default key",
            "  --                  end of options, for a value that starts with --",
            "  --help              print this text", "", Status.table());

    /** A failure that ends the run with its own exit status. */
    private static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;
        final Status status;

        Failure(Status status, String message) {
            super(message, null, false, false);
            this.status = status;
        }
    }

    private final InputStream stdin;
    private final OutputStream stdout;
    // The batch line being worked on, for messages; 0 outside a batch.
    private long lineNumber;

    private Main(InputStream stdin, OutputStream stdout) {
        this.stdin = stdin;
        this.stdout = new BufferedOutputStream(stdout, 1 << 16);
    }

    public static void main(String[] args) {
        Main tool = new Main(
                new FileInputStream(FileDescriptor.in), new FileOutputStream(FileDescriptor.out));
        System.exit(tool.execute(args).code());
    }

    private Status execute(String[] args) {
        try {
            Status status = dispatch(args);
            flush();
            return status;
        } catch (Failure e) {
            return fail(e.status,
                    e.status == Status.OUTPUT_FAILED ? e.getMessage() : where() + e.getMessage());
        } catch (UnsatisfiedLinkError e) {
            return fail(Status.NO_LIBRARY, e.getMessage());
        } catch (OutOfMemoryError e) {
            return fail(Status.OUT_OF_MEMORY,
                    where() + "out of memory (" + e.getMessage()
                            + "); java -Xmx gives the JVM more");
        } catch (Throwable e) {
            return fail(Status.UNEXPECTED, where() + "unexpected failure: " + e);
        }
    }

    private String where() {
        return lineNumber > 0 ? "line " + lineNumber + ": " : "";
    }

    /** Reports a failure after the answers given so far; returns its status. */
    private Status fail(Status status, String message) {
        if (status != Status.OUTPUT_FAILED) {
            try {
                flush();
            } catch (Failure e) {
                System.err.println("error: " + e.getMessage());
            }
        }
        System.err.println("error: " + message);
        return status;
    }

    /**
     * A command of the tool: one call of a native method, rendered as text,
     * and the library's documented rules for the values it turns down. A
     * null answer for any other value is a failure of the library, not of
     * the value.
     */
    private enum Command {
        ENCRYPT("encrypt", "not a number the library accepts") {
            @Override
            String apply(String value, int[] k) {
                return Base64TeaJniUtils.encrypt(value, k[0], k[1], k[2]);
            }

            @Override
            String refusal(String value) {
                return handedWhole(value) ? null : TOO_LONG_FOR_NATIVE_CODE;
            }
        },
        ENCRYPT_HEX("encrypt-hex", "not hex byte pairs the library accepts") {
            @Override
            String apply(String value, int[] k) {
                return Base64TeaJniUtils.encryptForHex(value, k[0], k[1], k[2]);
            }

            @Override
            String refusal(String value) {
                if (!handedWhole(value)) {
                    return TOO_LONG_FOR_NATIVE_CODE;
                }
                long payload = hexCommaPayload(value);
                if (payload <= 0) {
                    return defaultRefusal;
                }
                long blocks = (payload + 7) / 8;
                long tokenCharacters = (blocks * 8 + 2) / 3 * 4;
                return tokenCharacters <= Integer.MAX_VALUE
                        ? null
                        : "its token would be longer than a Java string can be";
            }
        },
        DECRYPT("decrypt", "not a token of whole cipher blocks") {
            @Override
            String apply(String value, int[] k) {
                byte[] plain = Base64TeaJniUtils.decrypt(value, k[0], k[1], k[2]);
                return plain == null ? null : hex(plain);
            }

            @Override
            String refusal(String value) {
                if (!handedWhole(value)) {
                    return TOO_LONG_FOR_NATIVE_CODE;
                }
                long length = modifiedUtf8Length(value);
                if (length == 0 || length % 4 != 0) {
                    return defaultRefusal;
                }
                // The decoder counts an '=' in each of the last two bytes as
                // padding; the byte before the last is the character before
                // the last only when the last is a one-byte character.
                int last = value.length() - 1;
                long padding = value.charAt(last) == '=' ? 1 : 0;
                if (modifiedUtf8Length(value.charAt(last)) == 1 && value.charAt(last - 1) == '=') {
                    padding++;
                }
                long cipherBytes = length / 4 * 3 - padding;
                return cipherBytes > 0 && cipherBytes % 8 == 0 ? null : defaultRefusal;
            }
        };

        final String word;
        final String defaultRefusal;

        Command(String word, String defaultRefusal) {
            this.word = word;
            this.defaultRefusal = defaultRefusal;
        }

        /** Returns the result line, or null when the library gives no answer. */
        abstract String apply(String value, int[] key);

        /** Why the library may turn the value down, or null when it must answer it. */
        abstract String refusal(String value);

        static Command named(String word) {
            for (Command c : values()) {
                if (c.word.equals(word)) {
                    return c;
                }
            }
            return null;
        }
    }

    private static final String TOO_LONG_FOR_NATIVE_CODE =
            "longer than this JVM may hand whole to native code";
    // The longest text, in bytes of modified UTF-8, that every JVM hands to
    // native code whole; JDK 17 cuts a longer one, which the library then
    // turns down.
    private static final long LONGEST_WHOLE_TEXT = Integer.MAX_VALUE - 1L;

    private static boolean handedWhole(String value) {
        return modifiedUtf8Length(value) <= LONGEST_WHOLE_TEXT;
    }

    /** The bytes of a character in modified UTF-8, the form the JVM hands to native code. */
    private static int modifiedUtf8Length(char c) {
        return c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }

    private static long modifiedUtf8Length(String text) {
        long bytes = 0;
        for (int i = 0; i < text.length(); i++) {
            bytes += modifiedUtf8Length(text.charAt(i));
        }
        return bytes;
    }

    /**
     * The payload bytes the library makes of a hex-comma text, read byte by
     * byte of its modified UTF-8 form as the library reads it: a comma is a
     * byte of its own, and each item gives one byte per pair, a last odd
     * byte skipped. -1 when a pair is one that C's sscanf("%2x") does not
     * convert. Every byte of a character beyond ASCII is neither a digit nor
     * white space, a sign or a comma.
     */
    private static long hexCommaPayload(String text) {
        long payload = 0;
        int pairStart = -1;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            int bytes = modifiedUtf8Length(c);
            for (int b = 0; b < bytes; b++) {
                int value = bytes == 1 ? c : 0x80;
                if (value == ',') {
                    payload++;
                    pairStart = -1;
                } else if (pairStart < 0) {
                    pairStart = value;
                } else {
                    if (!pairConverts(pairStart, value)) {
                        return -1;
                    }
                    payload++;
                    pairStart = -1;
                }
            }
        }
        return payload;
    }

    /**
     * Whether sscanf("%2x") converts the pair: a hex digit first, or white
     * space or a sign and then a hex digit.
     */
    private static boolean pairConverts(int first, int second) {
        boolean leads =
                first == ' ' || (first >= '\t' && first <= '\r') || first == '+' || first == '-';
        return hexDigit(first) || (leads && hexDigit(second));
    }

    private static boolean hexDigit(int c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    private Status dispatch(String[] args) throws Failure {
        Command command = null;
        String value = null;
        int[] key = null;
        boolean optionsEnded = false;
        boolean showLibrary = false;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (!optionsEnded && arg.equals("--help")) {
                print(USAGE_TEXT);
                return Status.OK;
            } else if (!optionsEnded && arg.equals("--")) {
                optionsEnded = true;
            } else if (!optionsEnded && (arg.equals("--key") || arg.startsWith("--key="))) {
                if (key != null) {
                    return usage("--key given twice");
                }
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
                    return usage(
                            "--key takes three comma-separated 32-bit words, such as 1,2,3 or 0x1,0x2,0x3; got "
                            + quote(words));
                }
            } else if (!optionsEnded && arg.startsWith("--")) {
                return usage("unknown option " + quote(arg));
            } else if (command == null && !showLibrary && arg.equals(LIBRARY_COMMAND)) {
                showLibrary = true;
            } else if (command == null && !showLibrary) {
                command = Command.named(arg);
                if (command == null) {
                    return usage("unknown command " + quote(arg));
                }
            } else if (value == null) {
                value = arg;
            } else {
                return usage("one value at a time; give none to read values from standard input");
            }
        }
        if (showLibrary) {
            if (value != null || key != null) {
                return usage("library takes no value and no --key");
            }
            print(loadedLibrary());
            return Status.OK;
        }
        if (command == null) {
            return usage("no command given");
        }
        if (key == null) {
            key = new int[] {0, 0, 0};
        }
        return value != null ? single(command, value, key) : batch(command, key);
    }

    /**
     * The library that answers and the way the loader found it, loading it
     * first. The loader keeps this out of the API the jar exports, and the
     * command line, in the same module, asks it reflectively.
     */
    private static String loadedLibrary() throws Failure {
        try {
            Class.forName(Base64TeaJniUtils.class.getName(), true, Main.class.getClassLoader());
            Method loaded = Class.forName(Base64TeaJniUtils.class.getPackage().getName()
                                         + ".NativeLibraryLoader")
                                    .getDeclaredMethod("loadedLibrary");
            loaded.setAccessible(true);
            return (String) loaded.invoke(null);
        } catch (ReflectiveOperationException | RuntimeException e) {
            throw new Failure(
                    Status.UNEXPECTED, "cannot ask the loader which library it loaded: " + e);
        }
    }

    /**
     * Why the library gave no answer for the value. The library answers null
     * for a value its rules do not turn down only when native memory has run
     * out, which ends the run as the JVM's own lack of memory does.
     */
    private static String turnedDown(Command command, String value) throws Failure {
        String reason = command.refusal(value);
        if (reason == null) {
            throw new Failure(Status.OUT_OF_MEMORY,
                    command.word + ": " + quote(value)
                            + ": the native library gave no answer for a value it accepts,"
                            + " as it does only when native memory runs out");
        }
        return reason;
    }

    private Status single(Command command, String value, int[] key) throws Failure {
        String result = command.apply(value, key);
        if (result == null) {
            System.err.println("error: " + command.word + ": " + quote(value) + ": "
                    + turnedDown(command, value));
            return Status.REJECTED;
        }
        print(result);
        return Status.OK;
    }

    private Status batch(Command command, int[] key) throws Failure {
        refuseClosedInput();
        LineInput lines = new LineInput(stdin);
        Status status = Status.OK;
        for (;;) {
            // Answers leave before the tool waits for more input: a reader at
            // a terminal sees each one at once, and a closed pipe is noticed
            // while the input still flows.
            if (!lines.hasBufferedLine()) {
                flush();
            }
            lineNumber++;
            String line;
            try {
                line = lines.next();
            } catch (IOException e) {
                throw new Failure(Status.INPUT_FAILED, "reading standard input: " + e.getMessage());
            }
            if (line == null) {
                lineNumber = 0;
                return status;
            }
            if (line.indexOf('\0') >= 0) {
                // No text file holds a NUL byte; UTF-16 text holds one in
                // every ASCII character, and gives no token it was meant to.
                throw new Failure(Status.INPUT_FAILED,
                        "standard input is not text: the line holds a NUL byte"
                                + " (UTF-16 or binary input?)");
            }
            String result = command.apply(line, key);
            if (result == null) {
                // Flushed first so that, on a terminal, the message follows
                // the results before it.
                flush();
                String reason = turnedDown(command, line);
                System.err.println("error: line " + lineNumber + ": " + command.word + ": "
                        + quote(line) + ": " + reason);
                status = Status.REJECTED;
                print("");
            } else {
                print(result);
            }
        }
    }

    /**
     * A JVM started with standard input closed opens its own files first,
     * and the first gets file descriptor 0: the batch would read the JVM's
     * class library as its input. Where /proc tells, such input is refused.
     */
    private static void refuseClosedInput() throws Failure {
        Path input;
        Path javaHome;
        try {
            input = Files.readSymbolicLink(Paths.get("/proc/self/fd/0"));
            javaHome = Paths.get(System.getProperty("java.home")).toRealPath();
        } catch (IOException | RuntimeException e) {
            return;
        }
        if (input.startsWith(javaHome)) {
            throw new Failure(Status.INPUT_FAILED,
                    "standard input is not open (file descriptor 0 is the JVM's own " + input
                            + ")");
        }
    }

    private void print(String line) throws Failure {
        try {
            stdout.write(line.getBytes(StandardCharsets.UTF_8));
            stdout.write('\n');
        } catch (IOException e) {
            throw outputFailed(e);
        }
    }

    private void flush() throws Failure {
        try {
            stdout.flush();
        } catch (IOException e) {
            throw outputFailed(e);
        }
    }

    private static Failure outputFailed(IOException e) {
        return new Failure(Status.OUTPUT_FAILED, "writing standard output: " + e.getMessage());
    }

    private static Status usage(String problem) {
        System.err.println("error: " + problem);
        System.err.println(USAGE_TEXT);
        return Status.USAGE;
    }

    /**
     * Parses "A,B,C": each word a decimal int with an optional sign, or 0x
     * and one to eight hex digits, without spaces; null for anything else.
     */
    static int[] parseKey(String text) {
        String[] parts = text.split(",", -1);
        if (parts.length != 3) {
            return null;
        }
        int[] key = new int[3];
        for (int i = 0; i < 3; i++) {
            String part = parts[i];
            try {
                if (part.startsWith("0x") || part.startsWith("0X")) {
                    // A key word in hex is a bit pattern and has no sign.
                    String digits = part.substring(2);
                    if (digits.length() > 8 || !asciiDigits(digits, 16)) {
                        return null;
                    }
                    key[i] = Integer.parseUnsignedInt(digits, 16);
                } else {
                    String digits =
                            part.startsWith("-") || part.startsWith("+") ? part.substring(1) : part;
                    if (!asciiDigits(digits, 10)) {
                        return null;
                    }
                    key[i] = Integer.parseInt(part);
                }
            } catch (NumberFormatException e) {
                return null;
            }
        }
        return key;
    }

    /**
     * Whether the text is one or more ASCII digits of the radix. Java's own
     * parsers also take the digits of other scripts, which no key file or
     * shell history is meant to hold.
     */
    private static boolean asciiDigits(String text, int radix) {
        if (text.isEmpty()) {
            return false;
        }
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            boolean digit = (c >= '0' && c <= '9')
                    || (radix == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            if (!digit) {
                return false;
            }
        }
        return true;
    }

    static String hex(byte[] bytes) {
        char[] digits = "0123456789abcdef".toCharArray();
        StringBuilder out = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) {
            out.append(digits[(b >> 4) & 0xF]).append(digits[b & 0xF]);
        }
        return out.toString();
    }

    /**
     * Quotes a value for a message, with control characters made visible; a
     * value of more than {@value #QUOTED_CHARACTERS} characters by its start
     * and its length, so that one huge bad line gives a short message.
     */
    static String quote(String value) {
        int shown = value.length();
        if (shown > QUOTED_CHARACTERS) {
            shown = QUOTED_CHARACTERS;
            if (Character.isHighSurrogate(value.charAt(shown - 1))) {
                shown--;
            }
        }
        StringBuilder out = new StringBuilder("'");
        for (int i = 0; i < shown; i++) {
            char c = value.charAt(i);
            if (c < 0x20 || c == 0x7F) {
                out.append(String.format("\\x%02x", (int) c));
            } else {
                out.append(c);
            }
        }
        out.append('\'');
        if (shown < value.length()) {
            out.append("... (").append(value.length()).append(" characters)");
        }
        return out.toString();
    }
}
