package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Optional;

/**
 * What names a JVM among all the JVMs that share a temporary folder, now
 * and before: its process id and the time its process started. Every class
 * loader of one JVM finds the same; a JVM started later with the same
 * process id, as every start of a container is, finds another.
 */
final class JvmIdentity {
    static final String OF_THIS_JVM = ofThisJvm();

    private JvmIdentity() {}

    /**
     * This JVM's process id and, where it can be told, when the process
     * started, as {@code 4242-31337}: the same in every class loader, and
     * never that of an earlier JVM given the same process id. Without a
     * start time the process id alone, and without either "unknown": such
     * JVMs then leave the folders of every JVM of that id, or of none,
     * alone.
     */
    private static String ofThisJvm() {
        String pid = processId();
        String start = processStart();
        return start == null ? pid : pid + "-" + start;
    }

    /**
     * The process's start in clock ticks since the system booted, from
     * Linux's /proc/self/stat (its 22nd field, after the command's name in
     * parentheses); else Java 9's start instant in milliseconds; else null.
     */
    private static String processStart() {
        try {
            String stat = new String(
                    Files.readAllBytes(Paths.get("/proc/self/stat")), StandardCharsets.US_ASCII);
            String[] fields = stat.substring(stat.lastIndexOf(')') + 2).trim().split(" ");
            String ticks = fields[22 - 3];
            if (ticks.matches("[0-9]+")) {
                return ticks;
            }
        } catch (IOException | RuntimeException e) {
            // Not Linux.
        }
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            Object info = handle.getMethod("info").invoke(handle.getMethod("current").invoke(null));
            Object instant = ((Optional<?>) info.getClass().getMethod("startInstant").invoke(info))
                                     .orElse(null);
            if (instant != null) {
                return String.valueOf(instant.getClass().getMethod("toEpochMilli").invoke(instant));
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // Java 8.
        }
        return null;
    }

    /**
     * This JVM's process id: from Java 9's ProcessHandle, else from Java 8's
     * runtime bean, else "unknown".
     */
    private static String processId() {
        try {
            Class<?> handle = Class.forName("java.lang.ProcessHandle");
            return String.valueOf(
                    handle.getMethod("pid").invoke(handle.getMethod("current").invoke(null)));
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // Java 8.
        }
        try {
            Object runtime = Class.forName("java.lang.management.ManagementFactory")
                                     .getMethod("getRuntimeMXBean")
                                     .invoke(null);
            String name = (String) Class.forName("java.lang.management.RuntimeMXBean")
                                  .getMethod("getName")
                                  .invoke(runtime);
            String id = name.substring(0, Math.max(name.indexOf('@'), 0));
            if (id.matches("[0-9]+")) {
                return id;
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // No management classes in this runtime.
        }
        return "unknown";
    }
}
