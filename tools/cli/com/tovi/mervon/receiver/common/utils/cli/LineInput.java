package com.tovi.mervon.receiver.common.utils.cli;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Splits standard input into the values of a batch. Only {@code \n} ends a
 * line, and one {@code \r} right before it is dropped, so that CRLF files
 * read as their LF twins while a lone {@code \r} stays part of its value and
 * line <i>n</i> of the output keeps answering line <i>n</i> of the input. A
 * UTF-8 byte-order mark at the very start is skipped; the rest is read as
 * UTF-8, a malformed sequence becoming U+FFFD.
 */
final class LineInput {
    private static final int BUFFER_SIZE = 1 << 16;
    private static final byte[] BYTE_ORDER_MARK = {(byte) 0xEF, (byte) 0xBB, (byte) 0xBF};
    // Arrays this long are as long as a JVM reliably makes them.
    private static final int MAX_LINE = Integer.MAX_VALUE - 16;

    private final InputStream in;
    private final byte[] buffer = new byte[BUFFER_SIZE];
    private int start;
    private int end;
    private boolean started;
    private boolean ended;

    LineInput(InputStream in) {
        this.in = in;
    }

    /** Whether the next line lies whole in the buffer, so that next() will not wait for input. */
    boolean hasBufferedLine() {
        return indexOfNewline() >= 0;
    }

    /** The next line without its ending, or null at the end of the input. */
    String next() throws IOException {
        if (!started) {
            started = true;
            skipByteOrderMark();
        }
        int newline = indexOfNewline();
        if (newline >= 0) {
            String line = decode(buffer, start, newline);
            start = newline + 1;
            return line;
        }
        // A line that crosses the buffer's end is gathered in an array of
        // its own, local so that an OutOfMemoryError leaves nothing behind.
        byte[] line = new byte[0];
        int length = 0;
        boolean any = false;
        for (;;) {
            if (start == end) {
                if (!fill()) {
                    return any ? new String(line, 0, length, StandardCharsets.UTF_8) : null;
                }
            }
            any = true;
            newline = indexOfNewline();
            int stop = newline >= 0 ? newline : end;
            int size = stop - start;
            if (size > MAX_LINE - length) {
                throw new OutOfMemoryError("a line longer than " + MAX_LINE + " bytes");
            }
            if (length + size > line.length) {
                line = Arrays.copyOf(
                        line, (int) Math.min(MAX_LINE, Math.max(length + size, 2L * line.length)));
            }
            System.arraycopy(buffer, start, line, length, size);
            length += size;
            if (newline >= 0) {
                start = newline + 1;
                return decode(line, 0, length);
            }
            start = end;
        }
    }

    private int indexOfNewline() {
        for (int i = start; i < end; i++) {
            if (buffer[i] == '\n') {
                return i;
            }
        }
        return -1;
    }

    /** Reads more input into the emptied buffer; false at the end of the input. */
    private boolean fill() throws IOException {
        start = 0;
        end = 0;
        if (ended) {
            return false;
        }
        int n = in.read(buffer, 0, buffer.length);
        if (n < 0) {
            ended = true;
            return false;
        }
        end = n;
        return true;
    }

    private void skipByteOrderMark() throws IOException {
        // A read may return part of the mark; reading stops at the first
        // byte that differs, so that a short first line typed at a terminal
        // is answered at once.
        while (end < BYTE_ORDER_MARK.length && !ended && startsLikeTheMark()) {
            int n = in.read(buffer, end, buffer.length - end);
            if (n < 0) {
                ended = true;
            } else {
                end += n;
            }
        }
        if (end >= BYTE_ORDER_MARK.length && startsLikeTheMark()) {
            start = BYTE_ORDER_MARK.length;
        }
    }

    private boolean startsLikeTheMark() {
        for (int i = 0; i < Math.min(end, BYTE_ORDER_MARK.length); i++) {
            if (buffer[i] != BYTE_ORDER_MARK[i]) {
                return false;
            }
        }
        return true;
    }

    /** The text of bytes[from, to) that ended at a newline, one \r before it dropped. */
    private static String decode(byte[] bytes, int from, int to) {
        if (to > from && bytes[to - 1] == '\r') {
            to--;
        }
        return new String(bytes, from, to - from, StandardCharsets.UTF_8);
    }
}
