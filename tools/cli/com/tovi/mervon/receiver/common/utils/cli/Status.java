package com.tovi.mervon.receiver.common.utils.cli;

/**
 * The exit statuses, in order of their codes. The usage text lists them
 * from here, and the README's table is held to this list by its test.
 */
enum Status {
    OK("every value went through"),
    REJECTED("at least one value was turned down; every other line was answered"),
    USAGE("usage error (unknown command or option, bad or repeated --key)"),
    NO_LIBRARY("the native library cannot be loaded, or is not this library"),
    OUTPUT_FAILED("standard output cannot be written (a full disk, a pipe closed by its reader)"),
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
