package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributeView;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;

/**
 * Removes from the temporary folder the copies' folders ({@link CopyFolder})
 * of JVMs that are gone, those killed while loading. The system drops a
 * lock when its process ends, however it ends, so a folder whose lock file
 * can be locked is a dead JVM's, whatever process id its name carries; so
 * is an empty one (its JVM died before making the lock file). Only this
 * JVM's own folders, which its other class loaders may be loading from, are
 * left unasked: on Linux, closing a channel on a file drops every lock the
 * process holds on it.
 *
 * <p>Each candidate folder is opened once without following links, and
 * everything after works relative to that handle: its type, owner and
 * permissions are read on it, its lock file is opened only when it is a
 * regular file, and its files are deleted in it. Another user who may
 * rename entries in the temporary folder (one without the sticky bit) can
 * swap a candidate for a link, but nothing outside the folder opened is
 * ever read, locked or deleted. Where the JVM gives no such handle
 * (Windows), the sweep leaves every folder alone, those that Windows JVMs
 * leave with their copy loaded included (docs/building.md).
 */
final class LeftoverSweep {
    // A folder with a copy but no lock file was made by a release of this
    // loader that made none, and its JVM may be loading from it still.
    private static final long LOCKLESS_FOLDER_AGE_MILLIS = TimeUnit.DAYS.toMillis(1);
    // Read and write: were it a fifo after all, opening it so never waits
    // for another end on Linux.
    private static final Set<OpenOption> OPEN_LOCK =
            Collections.unmodifiableSet(new HashSet<OpenOption>(Arrays.asList(
                    StandardOpenOption.READ, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)));
    static final String THREAD_NAME = PlatformNames.LIBRARY_NAME + " sweep";

    private LeftoverSweep() {}

    /**
     * Sweeps parent on a daemon thread that nothing waits for: the first
     * call of the class does not wait for a listing of the whole temporary
     * folder, and a JVM that ends first leaves the rest to a later start.
     */
    static void startInBackground(Path parent, UserPrincipal owner) {
        try {
            Thread sweep = new Thread(() -> removeLeftovers(parent, owner), THREAD_NAME);
            sweep.setDaemon(true);
            // Keeps no class loader of an application alive for its sake.
            sweep.setContextClassLoader(null);
            sweep.start();
        } catch (RuntimeException | OutOfMemoryError e) {
            // No thread may be started here: a later start sweeps.
        }
    }

    /**
     * Removes from parent the folders of JVMs that are gone: only real
     * folders owned by owner that no one else may enter, named as
     * {@link CopyFolder} names them, and holding nothing but the copy and
     * the lock file; a folder without a lock file only when it is empty or
     * its copy is a day old. Anything that cannot be removed now is left
     * for a later start.
     */
    static void removeLeftovers(Path parent, UserPrincipal owner) {
        if (owner == null) {
            return;
        }
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(parent)) {
            if (!(entries instanceof SecureDirectoryStream)) {
                return;
            }
            SecureDirectoryStream<Path> secureParent = (SecureDirectoryStream<Path>) entries;
            for (Path entry : entries) {
                String name = entry.getFileName().toString();
                if (name.startsWith(CopyFolder.PREFIX) && !name.startsWith(CopyFolder.OWN_PREFIX)) {
                    try {
                        removeIfLeft(secureParent, entry.getFileName(), owner);
                    } catch (IOException | RuntimeException e) {
                        // Left for a later start.
                    }
                }
            }
        } catch (IOException | RuntimeException e) {
            // The parent cannot be listed: nothing to remove.
        }
    }

    private static void removeIfLeft(
            SecureDirectoryStream<Path> parent, Path name, UserPrincipal owner) throws IOException {
        // Fails on a link, and on anything but a folder.
        try (SecureDirectoryStream<Path> folder =
                        parent.newDirectoryStream(name, LinkOption.NOFOLLOW_LINKS)) {
            PosixFileAttributes attributes =
                    folder.getFileAttributeView(PosixFileAttributeView.class).readAttributes();
            if (!attributes.isDirectory() || !owner.equals(attributes.owner())
                    || !CopyFolder.onlyOwnerMayEnter(attributes)) {
                return;
            }
            String library = CopyFolder.libraryFile();
            List<String> entries = new ArrayList<>();
            for (Path entry : folder) {
                entries.add(entry.getFileName().toString());
            }
            boolean hasCopy = entries.remove(library);
            boolean hasLock = entries.remove(CopyFolder.LOCK_FILE);
            if (!entries.isEmpty()) {
                return;
            }
            if (!hasLock) {
                if (hasCopy) {
                    if (System.currentTimeMillis() - attributes.lastModifiedTime().toMillis()
                            < LOCKLESS_FOLDER_AGE_MILLIS) {
                        return;
                    }
                    folder.deleteFile(Paths.get(library));
                }
                // Fails, leaving it, when a JVM that is making it has put its
                // lock file in since: the folder was listed empty, so nothing
                // else may be deleted in it, not even a copy written meanwhile.
                parent.deleteDirectory(name);
                return;
            }
            Path lockFile = Paths.get(CopyFolder.LOCK_FILE);
            // A fifo or a device there would block the open, or be another
            // thing than a lock; no other user may put one in since, as the
            // folder is this user's alone.
            if (!folder.getFileAttributeView(
                               lockFile, BasicFileAttributeView.class, LinkOption.NOFOLLOW_LINKS)
                            .readAttributes()
                            .isRegularFile()) {
                return;
            }
            try (SeekableByteChannel channel = folder.newByteChannel(lockFile, OPEN_LOCK)) {
                if (!(channel instanceof FileChannel)) {
                    return;
                }
                try (FileLock lock = ((FileChannel) channel).tryLock()) {
                    if (lock == null) {
                        return;
                    }
                    if (hasCopy) {
                        folder.deleteFile(Paths.get(library));
                    }
                    folder.deleteFile(lockFile);
                } catch (OverlappingFileLockException e) {
                    return;
                }
            }
        }
        parent.deleteDirectory(name);
    }
}
