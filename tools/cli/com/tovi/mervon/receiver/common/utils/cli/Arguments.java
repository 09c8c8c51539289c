package com.tovi.mervon.receiver.common.utils.cli;

/**
 * The command line's arguments, read in order: a command (or the word
 * {@code library}), at most one value, the key, {@code --help} or
 * {@code --version}. Every usage error is a {@link Failure} of status
 * {@link Status#USAGE}.
 */
final class Arguments {
    private static final String LIBRARY_COMMAND = "library";
    static final String NAME = "algorithmHttpIotEndDecMervon";
    private static final String PROGRAM = "java -jar " + NAME + ".jar";
    static final String USAGE_TEXT = String.join("\n",
            "usage: " + PROGRAM + " COMMAND [VALUE] [--key A,B,C]", "", "commands:",
            "  encrypt NUMBER      print the token of a decimal number (read as C's atoi reads it)",
            "  encrypt-hex TEXT    print the token of hex byte pairs; each comma is kept as the byte 2c",
            "  decrypt TOKEN       print the plain bytes of a token as lower-case hex, padding included;",
            "                      its length in bytes of Java's modified UTF-8 must be a multiple of 4;",
            "                      a block ending in four zero bytes is followed by the number it holds",
            "  library             print the file of the native library that answers, and how it was",
            "                      found: the system property, java.library.path or the jar's copy;",
            "                      then the check value of its default key",
            "", "With no VALUE, reads one value per line from standard input and prints one",
            "line per value; a value the library turns down leaves its line empty. Only",
            "a newline ends a line; one carriage return before it is dropped. Input with",
            "a NUL byte (UTF-16, binary) is not text and stops the run with status 5.", "",
            "options:",
            "  --key A,B,C         the three key words, no spaces: decimal ints, or 0x and 1 to 8",
            "                      hex digits; 0,0,0 (the default) selects the library's default key",
            "  --                  end of options, for a value that starts with --",
            "  --help              print this text",
            "  --version           print the jar's version and its library's default key check value",
            "", Status.table());

    final boolean help;
    final boolean version;
    // The word library: print which library answers, and how it was found.
    final boolean showLibrary;
    final Command command;
    // Null: read the values from standard input.
    final String value;
    final int[] key;

    private Arguments(boolean help, boolean version, boolean showLibrary, Command command,
            String value, int[] key) {
        this.help = help;
        this.version = version;
        this.showLibrary = showLibrary;
        this.command = command;
        this.value = value;
        this.key = key;
    }

    static Arguments parse(String[] args) throws Failure {
        Command command = null;
        String value = null;
        int[] key = null;
        boolean optionsEnded = false;
        boolean showLibrary = false;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (!optionsEnded && arg.equals("--help")) {
                return new Arguments(true, false, false, null, null, null);
            } else if (!optionsEnded && arg.equals("--version")) {
                return new Arguments(false, true, false, null, null, null);
            } else if (!optionsEnded && arg.equals("--")) {
                optionsEnded = true;
            } else if (!optionsEnded && (arg.equals("--key") || arg.startsWith("--key="))) {
                if (key != null) {
                    throw usage("--key given twice");
                }
                String words;
                if (arg.equals("--key")) {
                    if (++i == args.length) {
                        throw usage("--key needs a value A,B,C");
                    }
                    words = args[i];
                } else {
                    words = arg.substring("--key=".length());
                }
                key = parseKey(words);
                if (key == null) {
                    throw usage(
                            "--key takes three comma-separated 32-bit words, such as 1,2,3 or 0x1,0x2,0x3; got "
                            + Failure.quote(words));
                }
            } else if (!optionsEnded && arg.startsWith("--")) {
                throw usage("unknown option " + Failure.quote(arg));
            } else if (command == null && !showLibrary && arg.equals(LIBRARY_COMMAND)) {
                showLibrary = true;
            } else if (command == null && !showLibrary) {
                command = Command.named(arg);
                if (command == null) {
                    throw usage("unknown command " + Failure.quote(arg));
                }
            } else if (value == null) {
                value = arg;
            } else {
                throw usage("one value at a time; give none to read values from standard input");
            }
        }
        if (showLibrary) {
            if (value != null || key != null) {
                throw usage("library takes no value and no --key");
            }
            return new Arguments(false, false, true, null, null, null);
        }
        if (command == null) {
            throw usage("no command given");
        }
        return new Arguments(
                false, false, false, command, value, key == null ? new int[] {0, 0, 0} : key);
    }

    private static Failure usage(String problem) {
        return new Failure(Status.USAGE, problem);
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
}
