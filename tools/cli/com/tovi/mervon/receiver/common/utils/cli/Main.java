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
import java.util.jar.Attributes;

/**
 * The jar's command line: makes and reads tokens the way the receiver
 * service does, one value from the arguments or one per line from standard
 * input. It reads its {@link Arguments}, runs a {@link Command} on each
 * value, and ends with one of the {@link Status} codes.
 *
 * <p>Every failure is one {@code error:} line on standard error, never a
 * stack trace; a failure that stops a batch comes after the answers to the
 * lines before it. A {@code warning:} line tells what an answer leaves
 * unsaid, and changes neither the output nor the exit status.
 */
public final class Main {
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
            Status status = run(Arguments.parse(args));
            flush();
            return status;
        } catch (Failure e) {
            Status status = fail(e.status,
                    e.status == Status.OUTPUT_FAILED ? e.getMessage() : where() + e.getMessage());
            if (status == Status.USAGE) {
                System.err.println(Arguments.USAGE_TEXT);
            }
            return status;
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

    private Status run(Arguments arguments) throws Failure {
        if (arguments.help) {
            print(Arguments.USAGE_TEXT);
            return Status.OK;
        }
        if (arguments.version) {
            Attributes manifest = KeyCheck.jarManifest();
            String version = manifest == null
                    ? null
                    : manifest.getValue(Attributes.Name.IMPLEMENTATION_VERSION);
            print(Arguments.NAME + " "
                    + (version != null ? version : "(version unknown: not run from its jar)"));
            // The version stands even where no library loads.
            flush();
            printCheckValue(manifest);
            return Status.OK;
        }
        if (arguments.showLibrary) {
            print(loadedLibrary());
            printCheckValue(KeyCheck.jarManifest());
            return Status.OK;
        }
        return arguments.value != null ? single(arguments.command, arguments.value, arguments.key)
                                       : batch(arguments.command, arguments.key);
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
     * Prints the check value of the answering library's default key, and
     * warns when the jar's manifest gives another: the library then has
     * another default key than the one the jar was built with.
     */
    private void printCheckValue(Attributes manifest) throws Failure {
        String value = KeyCheck.ofLibrary();
        print("default key check value: " + value);
        String carried = manifest == null ? null : manifest.getValue(KeyCheck.ATTRIBUTE);
        if (carried != null && !carried.equals(value)) {
            flush();
            System.err.println("warning: the library that answers has the default key check value "
                    + value + ", the jar's manifest " + KeyCheck.ATTRIBUTE + " " + carried
                    + ": it was built with another default key than the jar's own library");
        }
    }

    /** Tells on standard error what the command says of a result line beside it. */
    private void remark(Command command, String value, String result) throws Failure {
        String remark = command.remark(result);
        if (remark != null) {
            flush();
            System.err.println("warning: " + where() + command.word + ": " + Failure.quote(value)
                    + ": " + remark);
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
                    command.word + ": " + Failure.quote(value)
                            + ": the native library gave no answer for a value it accepts,"
                            + " as it does only when native memory runs out");
        }
        return reason;
    }

    private Status single(Command command, String value, int[] key) throws Failure {
        String result = command.apply(value, key);
        if (result == null) {
            System.err.println("error: " + command.word + ": " + Failure.quote(value) + ": "
                    + turnedDown(command, value));
            return Status.REJECTED;
        }
        print(result);
        remark(command, value, result);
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
                        + Failure.quote(line) + ": " + reason);
                status = Status.REJECTED;
                print("");
            } else {
                print(result);
                remark(command, line, result);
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
}
