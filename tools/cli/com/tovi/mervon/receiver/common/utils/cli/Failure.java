package com.tovi.mervon.receiver.common.utils.cli;

/**
 * A failure that ends the run with its own exit status, and the way its
 * messages quote the values they name.
 */
final class Failure extends Exception {
    private static final long serialVersionUID = 1L;
    private static final int QUOTED_CHARACTERS = 64;
    final Status status;

    Failure(Status status, String message) {
        super(message, null, false, false);
        this.status = status;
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
