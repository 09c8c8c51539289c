package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.UserPrincipal;
import java.nio.file.attribute.UserPrincipalNotFoundException;

/**
 * What the system under the temporary folder lets the library cache
 * ({@link LibraryCache}) rely on, and the few acts whose outcome differs by
 * system. Linux JDKs give POSIX owners and permissions and a handle on an
 * open folder ({@link SecureDirectoryStream}); macOS JDKs before 24 give the
 * permissions but no such handle; Windows gives neither, and refuses to
 * delete or replace a DLL that a process has loaded. The tests play the
 * other systems on Linux by overriding these methods.
 */
class FileSystemRules {
    // The sticky bit, and write for group and others, of a unix:mode.
    static final int STICKY = 01000;
    static final int GROUP_OR_OTHERS_WRITE = 020 | 02;

    private final boolean posix;
    private final boolean openFolders;

    FileSystemRules(boolean posix, boolean openFolders) {
        this.posix = posix;
        this.openFolders = openFolders;
    }

    /** The rules of the file system that holds folder, as this JVM finds them. */
    static FileSystemRules of(Path folder) {
        boolean posix = folder.getFileSystem().supportedFileAttributeViews().contains("posix");
        boolean openFolders = false;
        if (posix) {
            // Asked of the JVM's own folder, which no one else plants in: an
            // open of the temporary folder could meet a fifo.
            try (DirectoryStream<Path> stream = Files.newDirectoryStream(
                         folder.getFileSystem().getPath(System.getProperty("java.home")))) {
                openFolders = stream instanceof SecureDirectoryStream;
            } catch (IOException | RuntimeException e) {
                // No java.home to ask: worked on by path.
            }
        }
        return new FileSystemRules(posix, openFolders);
    }

    /** Whether files carry a POSIX owner and permissions (else an owner alone, as on Windows). */
    final boolean posix() {
        return posix;
    }

    /** Whether a folder may be opened and worked in through its handle. */
    final boolean openFolders() {
        return openFolders;
    }

    /**
     * The unix:mode of folder, links followed, or -1 where the system has
     * none (Windows): its sticky bit and the write bits of group and others.
     */
    int mode(Path folder) throws IOException {
        if (!posix) {
            return -1;
        }
        try {
            return (Integer) Files.getAttribute(folder, "unix:mode");
        } catch (UnsupportedOperationException | IllegalArgumentException e) {
            return -1;
        }
    }

    /**
     * This JVM's user as the file system names owners, or null where it
     * cannot be told: on Linux the owner of /proc/self (the effective user,
     * named in a container whose user has no entry in /etc/passwd too), else
     * the user of user.name.
     */
    UserPrincipal currentUser(Path folder) {
        if (posix) {
            try {
                Path self = Paths.get("/proc/self");
                if (self.getFileSystem() == folder.getFileSystem()) {
                    return Files.getOwner(self);
                }
            } catch (IOException | RuntimeException e) {
                // Not Linux.
            }
        }
        try {
            return folder.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName(
                    System.getProperty("user.name"));
        } catch (UserPrincipalNotFoundException e) {
            return null;
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    /** Loads the library at path into the caller's class loader (System.load). */
    void load(String path) {
        System.load(path);
    }

    /**
     * Moves temp over target in one step, replacing what target held;
     * Windows refuses when a process has target loaded.
     */
    void replace(Path temp, Path target) throws IOException {
        Files.move(temp, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
    }

    /** Deletes file, not following a link; Windows refuses a DLL that a process has loaded. */
    void delete(Path file) throws IOException {
        Files.deleteIfExists(file);
    }
}
