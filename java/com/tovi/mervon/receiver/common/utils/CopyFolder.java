package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributeView;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * The folder of its own that the jar's library is copied into and loaded
 * from: made under the temporary folder, open to this JVM's user alone,
 * and holding the copy and a lock file that this JVM locks before anything
 * else goes in and holds for as long as the folder is in use. Its name
 * carries the identity of the JVM that made it, which every class loader of
 * that JVM shares, so that {@link LeftoverSweep} can tell this JVM's
 * folders from those of the JVMs before it.
 *
 * <p>Where the JVM can open a folder and work relative to it (a
 * {@link SecureDirectoryStream}, which Linux JDKs give), every step after
 * the folder is made works through that handle, opened without following
 * links and checked to be this user's own: another user who may rename
 * entries in the temporary folder (one without the sticky bit) can swap
 * the folder for a link, but no file is then written, opened or deleted
 * anywhere but in the folder this JVM made.
 */
final class CopyFolder {
    static final String PREFIX = PlatformNames.LIBRARY_NAME + "-";
    static final String LOCK_FILE = "in-use.lock";
    // The folders of this JVM, in any of its class loaders.
    static final String OWN_PREFIX = PREFIX + JvmIdentity.OF_THIS_JVM + "-";

    // Enough for a JVM whose new folders another user keeps swapping for
    // links, each time at once.
    private static final int FOLDER_ATTEMPTS = 16;
    private static final Set<OpenOption> CREATE_NEW = Collections.unmodifiableSet(
            new HashSet<OpenOption>(Arrays.asList(StandardOpenOption.CREATE_NEW,
                    StandardOpenOption.READ, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)));
    private static final Set<PosixFilePermission> GROUP_AND_OTHERS =
            EnumSet.complementOf(EnumSet.of(PosixFilePermission.OWNER_READ,
                    PosixFilePermission.OWNER_WRITE, PosixFilePermission.OWNER_EXECUTE));
    // The locks of the copies this JVM could not delete once loaded, held
    // until it ends.
    private static final List<FileLock> HELD_LOCKS =
            Collections.synchronizedList(new ArrayList<FileLock>());

    /** Deletes a file of the folder by name; the tests stand in one that refuses, as Windows does for a loaded DLL. */
    interface FileDeleter {
        void delete(CopyFolder folder, String name) throws IOException;
    }

    /**
     * The copy could not be written in a folder of this user's: the user,
     * so that the folders of dead JVMs can be swept to make room, and the
     * failure.
     */
    static final class NotWritten extends IOException {
        private static final long serialVersionUID = 1L;
        final transient UserPrincipal owner;

        NotWritten(UserPrincipal owner, IOException failure) {
            super(failure);
            this.owner = owner;
        }

        IOException failure() {
            return (IOException) getCause();
        }
    }

    private final Path parent;
    private final String name;
    // Null where the JVM gives no such handle (Windows): the folder is then
    // worked on by its path.
    private final SecureDirectoryStream<Path> handle;
    private final Object key;
    private final UserPrincipal owner;
    private FileLock lock;

    private CopyFolder(Path parent, String name, SecureDirectoryStream<Path> handle, Object key,
            UserPrincipal owner) {
        this.parent = parent;
        this.name = name;
        this.handle = handle;
        this.key = key;
        this.owner = owner;
    }

    Path folder() {
        return parent.resolve(name);
    }

    /** The copy of the library, by its path: what the JVM loads. */
    Path file() {
        return folder().resolve(libraryFile());
    }

    Path lockFile() {
        return folder().resolve(LOCK_FILE);
    }

    FileLock lock() {
        return lock;
    }

    /** The user who owns the folder: this JVM's, as the file system names it. */
    UserPrincipal owner() {
        return owner;
    }

    static String libraryFile() {
        return System.mapLibraryName(PlatformNames.LIBRARY_NAME);
    }

    /**
     * Writes the library into a new folder of its own under parent. Where
     * the file system has POSIX permissions, the folder is made owner-only
     * (rwx------) as it is created: no other user can then put a file of
     * their own in the copy's place between the write and the load, as they
     * could in a shared folder without the sticky bit. Elsewhere (Windows)
     * the folder takes the ACL of the user's own temporary folder. A folder
     * that is taken away or swapped before this JVM has locked it is left,
     * and another made.
     */
    static CopyFolder create(byte[] library, Path parent, boolean posix) throws IOException {
        return create(parent, posix, file -> {
            ByteBuffer bytes = ByteBuffer.wrap(library);
            while (bytes.hasRemaining()) {
                file.write(bytes);
            }
        });
    }

    /** Writes the copy's bytes; the tests stand in one that fails, as a full disk does. */
    interface Contents {
        void writeTo(FileChannel file) throws IOException;
    }

    static CopyFolder create(Path parent, boolean posix, Contents library) throws IOException {
        DirectoryStream<Path> parentStream = posix ? Files.newDirectoryStream(parent) : null;
        try {
            SecureDirectoryStream<Path> secureParent = parentStream instanceof SecureDirectoryStream
                    ? (SecureDirectoryStream<Path>) parentStream
                    : null;
            for (int attempt = 1;; attempt++) {
                CopyFolder folder = secureParent != null ? openedFolder(parent, secureParent)
                                                         : pathFolder(parent, posix);
                if (folder != null) {
                    if (folder.lockAndWrite(library, posix)) {
                        return folder;
                    }
                    folder.closeHandle();
                }
                if (attempt == FOLDER_ATTEMPTS) {
                    throw new IOException("each new folder in " + parent
                            + " was removed or swapped by another process before this JVM"
                            + " could lock it");
                }
            }
        } finally {
            if (parentStream != null) {
                parentStream.close();
            }
        }
    }

    /**
     * A new folder, opened again by its name without following links: null
     * when what that name now holds is not a folder that only its owner may
     * enter. Whether that owner is this JVM's user is known once this JVM
     * has made a file in it.
     */
    private static CopyFolder openedFolder(Path parent, SecureDirectoryStream<Path> secureParent)
            throws IOException {
        Path made = Files.createTempDirectory(parent, OWN_PREFIX, ownerOnly("rwx------"));
        Path name = made.getFileName();
        SecureDirectoryStream<Path> handle;
        try {
            handle = secureParent.newDirectoryStream(name, LinkOption.NOFOLLOW_LINKS);
        } catch (FileSystemException e) {
            // Removed, or swapped for a link or a file: that name is not
            // this folder any more.
            return null;
        }
        PosixFileAttributes attributes =
                handle.getFileAttributeView(PosixFileAttributeView.class).readAttributes();
        if (!attributes.isDirectory() || !onlyOwnerMayEnter(attributes)) {
            handle.close();
            return null;
        }
        return new CopyFolder(
                parent, name.toString(), handle, attributes.fileKey(), attributes.owner());
    }

    private static CopyFolder pathFolder(Path parent, boolean posix) throws IOException {
        Path made = posix ? Files.createTempDirectory(parent, OWN_PREFIX, ownerOnly("rwx------"))
                          : Files.createTempDirectory(parent, OWN_PREFIX);
        UserPrincipal owner;
        try {
            owner = Files.getOwner(made, LinkOption.NOFOLLOW_LINKS);
        } catch (IOException | RuntimeException e) {
            owner = null;
        }
        return new CopyFolder(parent, made.getFileName().toString(), null, null, owner);
    }

    static boolean onlyOwnerMayEnter(PosixFileAttributes attributes) {
        return Collections.disjoint(attributes.permissions(), GROUP_AND_OTHERS);
    }

    /**
     * Makes and locks the lock file, then writes the copy: false, with the
     * folder let go, when it was taken away, or made another user's or
     * filled by another before this JVM's files (another JVM's sweep, or a
     * swap); a failure to write the copy itself is thrown.
     */
    private boolean lockAndWrite(Contents library, boolean posix) throws IOException {
        FileChannel channel = null;
        try {
            channel = open(LOCK_FILE, posix);
            // This JVM's user owns the file it has just made: the folder
            // must be that user's too.
            if (handle != null
                    && !owner.equals(
                            handle.getFileAttributeView(Paths.get(LOCK_FILE),
                                          PosixFileAttributeView.class, LinkOption.NOFOLLOW_LINKS)
                                    .readAttributes()
                                    .owner())) {
                channel.close();
                delete(LOCK_FILE);
                return false;
            }
            FileLock locked = channel.tryLock();
            if (locked == null || !exists(LOCK_FILE)) {
                channel.close();
                return false;
            }
            lock = locked;
        } catch (NoSuchFileException | FileAlreadyExistsException e) {
            if (channel != null) {
                channel.close();
            }
            return false;
        }
        try (FileChannel copy = open(libraryFile(), posix)) {
            library.writeTo(copy);
        } catch (FileAlreadyExistsException e) {
            remove();
            return false;
        } catch (IOException e) {
            // Nothing is loaded from it yet: it can go now on any system.
            remove();
            throw new NotWritten(owner, e);
        } catch (RuntimeException e) {
            remove();
            throw e;
        }
        return true;
    }

    private FileChannel open(String file, boolean posix) throws IOException {
        FileAttribute<?>[] attributes =
                posix ? new FileAttribute<?>[] {ownerOnly("rw-------")} : new FileAttribute<?>[ 0 ];
        if (handle == null) {
            return FileChannel.open(folder().resolve(file), CREATE_NEW, attributes);
        }
        SeekableByteChannel channel =
                handle.newByteChannel(Paths.get(file), CREATE_NEW, attributes);
        if (!(channel instanceof FileChannel)) {
            channel.close();
            throw new IOException("cannot lock " + file + " in " + folder());
        }
        return (FileChannel) channel;
    }

    private boolean exists(String file) throws IOException {
        try {
            if (handle == null) {
                Files.readAttributes(folder().resolve(file), BasicFileAttributes.class,
                        LinkOption.NOFOLLOW_LINKS);
            } else {
                handle.getFileAttributeView(Paths.get(file), BasicFileAttributeView.class,
                              LinkOption.NOFOLLOW_LINKS)
                        .readAttributes();
            }
            return true;
        } catch (NoSuchFileException e) {
            return false;
        }
    }

    /**
     * Whether the folder's path still names this folder, so that loading
     * the copy by its path loads this file; another user may have swapped
     * the folder for a link since it was made.
     */
    boolean stillAtItsPath() {
        if (handle == null) {
            return true;
        }
        try {
            return key.equals(Files.readAttributes(folder(), BasicFileAttributes.class,
                                           LinkOption.NOFOLLOW_LINKS)
                                      .fileKey());
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    void remove() {
        remove((folder, file) -> folder.delete(file));
    }

    /**
     * Removes the copy, its lock file and its folder. Linux keeps a loaded
     * library mapped after its file is gone, so they go at once, and so does
     * a copy whose load failed on any system. Windows cannot delete a loaded
     * DLL: there the folder stays, and this JVM holds its lock until it ends.
     * No exit hook is used: Windows would refuse it the DLL too, and each
     * class loader would add to the JVM's list of them.
     */
    void remove(FileDeleter deleter) {
        try {
            if (exists(libraryFile())) {
                deleter.delete(this, libraryFile());
            }
            delete(LOCK_FILE);
        } catch (IOException | RuntimeException e) {
            if (lock != null) {
                HELD_LOCKS.add(lock);
            }
            return;
        }
        try {
            if (lock != null) {
                lock.channel().close();
            }
            if (handle == null) {
                Files.deleteIfExists(folder());
                return;
            }
            closeHandle();
            // By its name in the temporary folder, which another user may
            // have given to a link or a folder of theirs since: a link is
            // refused, and a folder of theirs goes only if empty.
            try (DirectoryStream<Path> parentStream = Files.newDirectoryStream(parent)) {
                ((SecureDirectoryStream<Path>) parentStream).deleteDirectory(Paths.get(name));
            }
        } catch (IOException | RuntimeException e) {
            // An empty folder, without a lock file: a later start removes it.
        }
    }

    private void closeHandle() throws IOException {
        if (handle != null) {
            handle.close();
        }
    }

    private void delete(String file) throws IOException {
        try {
            if (handle == null) {
                Files.delete(folder().resolve(file));
            } else {
                handle.deleteFile(Paths.get(file));
            }
        } catch (NoSuchFileException e) {
            // Gone already.
        }
    }

    private static FileAttribute<?> ownerOnly(String permissions) {
        return PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString(permissions));
    }
}
