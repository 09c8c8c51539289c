package com.tovi.mervon.receiver.common.utils;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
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
import java.util.concurrent.ThreadLocalRandom;

/**
 * The jar's library kept once per user and version: a folder of this
 * user's own under the temporary folder, {@code
 * algorithmHttpIotEndDecMervon-cache-<user>}, holding a copy named by the
 * SHA-256 of its bytes. A JVM reuses the copy it finds there once it has
 * read it back and found that digest, and writes one only when it is
 * absent or differs: under a temporary name in the folder, then moved over
 * the name in one step, so a file that another JVM may have loaded is never
 * written into. A second class loader of a JVM, which the JVM refuses the
 * first one's file, takes the next copy beside it ({@code -1}, {@code -2},
 * ...), found, checked and reused the same way; so does a JVM whose system
 * cannot replace a loaded file (Windows) when the one it found differs.
 *
 * <p>Nothing else of the temporary folder is opened, listed or waited on.
 * The folder's name is read without following links, and used only when it
 * is a real folder owned by this user and, where there are POSIX
 * permissions, closed to group and others; where the JVM gives a handle on
 * an open folder (Linux), its files are worked on through that handle, and
 * otherwise by path, each checked to be a regular file before it is opened.
 * Anything else at that name (another user's, a fifo, a link) leaves the
 * load to a fresh private folder of its own, removed once loaded where the
 * system allows; the folder is never entered. A parent that group or others
 * may write in without the sticky bit would let them rename what a JVM puts
 * there: it is refused unless the user named it with the folder property,
 * and there the cache folder is worked on by path and never opened, as an
 * open could meet a fifo swapped in and wait on it; a private folder beside
 * a foreign thing is refused there too. Only the cache folder is listed, at each start, for the temporary files
 * of JVMs killed while writing, which are removed.
 */
final class LibraryCache {
    static final String PREFIX = PlatformNames.LIBRARY_NAME + "-cache-";
    static final String ONCE_PREFIX = PlatformNames.LIBRARY_NAME + "-once-";
    static final String TEMP_PREFIX = ".tmp-";
    // One copy per class loader that holds the library at once, and a few
    // beside them for copies Windows would not let this JVM replace.
    static final int MAX_COPIES = 64;
    // Writes of one copy whose temporary file another start removed first.
    private static final int WRITE_ATTEMPTS = 4;
    // Starts over of a load whose folder or copy was removed under it (a
    // cleaner of the temporary folder, or the user).
    private static final int LOAD_ATTEMPTS = 4;
    private static final String IN_ANOTHER_LOADER = "already loaded in another classloader";
    private static final Set<PosixFilePermission> GROUP_AND_OTHERS =
            EnumSet.complementOf(EnumSet.of(PosixFilePermission.OWNER_READ,
                    PosixFilePermission.OWNER_WRITE, PosixFilePermission.OWNER_EXECUTE));

    /** The library's bytes, read from the jar only when a copy must be written. */
    interface Source {
        byte[] bytes() throws IOException;
    }

    /** A load that failed: the reason, as the loader's error lists it. */
    static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(String reason) {
            super(reason);
        }
    }

    private final FileSystemRules rules;
    private final Path parent;
    // How the parent was named (java.io.tmpdir or the folder property), and
    // whether the user named it with the property.
    private final String namedBy;
    private final boolean named;
    private final String property;
    // Whether users other than this one may rename entries in the parent:
    // then the cache folder may be swapped for anything at any moment, and
    // it is never opened by its path, which would wait on a fifo swapped in.
    private boolean othersMayRename;

    LibraryCache(FileSystemRules rules, Path parent, String namedBy, boolean named, String property) {
        this.rules = rules;
        this.parent = parent;
        this.namedBy = namedBy;
        this.named = named;
        this.property = property;
    }

    /** The folder of this user's cache under parent. */
    Path folder() {
        return parent.resolve(PREFIX + userPart(System.getProperty("user.name", "")));
    }

    /** A user name as it may stand in a file name anywhere. */
    static String userPart(String user) {
        StringBuilder part = new StringBuilder();
        for (char c : user.toCharArray()) {
            part.append(Character.isLetterOrDigit(c) && c < 128 || c == '.' || c == '_' || c == '-'
                            ? c
                            : '_');
        }
        return part.length() == 0 ? "_" : part.toString();
    }

    /** The name of copy number n of the library whose SHA-256 is digest (hex). */
    static String copyName(String digest, int n) {
        String file = System.mapLibraryName(PlatformNames.LIBRARY_NAME);
        int dot = file.lastIndexOf('.');
        return file.substring(0, dot) + "-" + digest + (n == 0 ? "" : "-" + n) + file.substring(dot);
    }

    /**
     * Loads a checked copy of the library whose SHA-256 is digest (lower
     * case hex) into the caller's class loader; its path.
     */
    String load(String digest, Source source) throws Refused, IOException {
        checkParent();
        for (int attempt = 1;; attempt++) {
            try {
                return loadOnce(digest, source);
            } catch (Vanished e) {
                if (attempt == LOAD_ATTEMPTS) {
                    throw new Refused("the folder " + folder() + " was removed or swapped before"
                            + " its copy could be loaded, again and again; name a folder that only"
                            + " this user may write in with -D" + property + "=FOLDER");
                }
            }
        }
    }

    /**
     * The folder or the copy went between its check and its load: removed,
     * or (in a parent where others may rename) swapped. The load starts
     * over.
     */
    private static final class Vanished extends Exception {
        private static final long serialVersionUID = 1L;
    }

    private String loadOnce(String digest, Source source) throws Refused, IOException, Vanished {
        UserPrincipal user = rules.currentUser(parent);
        Path cache = folder();
        CheckedFolder folder = user == null ? null : openCache(cache, user);
        if (folder != null) {
            try {
                try {
                    folder.removeTemporaryFiles();
                } catch (NoSuchFileException e) {
                    throw new Vanished();
                }
                return loadIn(folder, digest, source);
            } finally {
                folder.close();
            }
        }
        return loadPrivately(cache, digest, source);
    }

    /**
     * Refuses a parent that group or others may write in without the
     * sticky bit, unless the user named it.
     */
    private void checkParent() throws Refused, IOException {
        int mode = rules.mode(parent);
        othersMayRename = mode >= 0 && (mode & FileSystemRules.GROUP_OR_OTHERS_WRITE) != 0
                && (mode & FileSystemRules.STICKY) == 0;
        if (othersMayRename && !named) {
            throw new Refused("the temporary folder " + parent + " (named by " + namedBy
                    + ") lets other users write in it without the sticky bit, so they could"
                    + " rename what this JVM puts there; name a folder of this user's with -D"
                    + property + "=FOLDER (a shared one is used only when so named)");
        }
    }

    /**
     * The cache folder, made when absent; null when its name holds
     * anything but a real folder of this user's closed to others.
     */
    private CheckedFolder openCache(Path cache, UserPrincipal user) throws IOException, Vanished {
        BasicFileAttributes attributes = attributesOf(cache);
        if (attributes == null) {
            try {
                createPrivateFolder(cache);
            } catch (FileAlreadyExistsException e) {
                // Another start made it first, or something else is there now.
            }
            attributes = attributesOf(cache);
            if (attributes == null) {
                throw new Vanished();
            }
        }
        if (!isPrivateFolder(cache, attributes, user)) {
            return null;
        }
        try {
            return CheckedFolder.open(rules, cache, attributes, user, !othersMayRename);
        } catch (NoSuchFileException e) {
            throw new Vanished();
        }
    }

    private BasicFileAttributes attributesOf(Path path) throws IOException {
        try {
            return rules.posix() ? Files.readAttributes(path, PosixFileAttributes.class,
                                           LinkOption.NOFOLLOW_LINKS)
                                 : Files.readAttributes(path, BasicFileAttributes.class,
                                           LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException e) {
            return null;
        }
    }

    private void createPrivateFolder(Path folder) throws IOException {
        if (rules.posix()) {
            Files.createDirectory(folder, ownerOnly("rwx------"));
        } else {
            Files.createDirectory(folder);
        }
    }

    /** A real folder (not a link), owned by user, and closed to others where there are permissions. */
    private boolean isPrivateFolder(Path path, BasicFileAttributes attributes, UserPrincipal user)
            throws IOException {
        if (attributes == null || !attributes.isDirectory() || attributes.isSymbolicLink()) {
            return false;
        }
        if (attributes instanceof PosixFileAttributes) {
            PosixFileAttributes posix = (PosixFileAttributes) attributes;
            return user.equals(posix.owner())
                    && Collections.disjoint(posix.permissions(), GROUP_AND_OTHERS);
        }
        return user.equals(Files.getOwner(path, LinkOption.NOFOLLOW_LINKS));
    }

    /**
     * Loads from a fresh private folder of this load's own, when the cache's
     * name is taken by something else; removed once loaded where the
     * system allows. Only where no other user may rename in the parent.
     */
    private String loadPrivately(Path cache, String digest, Source source)
            throws Refused, IOException, Vanished {
        if (othersMayRename) {
            throw new Refused(cache + " is not a folder of this user's alone, and the folder "
                    + parent + " (named by " + namedBy + ") lets others rename in it, so no"
                    + " private folder of this load can be trusted there either; name another"
                    + " folder with -D" + property + "=FOLDER");
        }
        Path made = rules.posix() ? Files.createTempDirectory(parent, ONCE_PREFIX, ownerOnly("rwx------"))
                                  : Files.createTempDirectory(parent, ONCE_PREFIX);
        UserPrincipal user = rules.currentUser(parent);
        BasicFileAttributes attributes = attributesOf(made);
        if (user == null) {
            // Made just now in a folder where no one else may rename: this
            // user's, whoever the system says that is.
            user = Files.getOwner(made, LinkOption.NOFOLLOW_LINKS);
        }
        CheckedFolder folder = isPrivateFolder(made, attributes, user)
                ? CheckedFolder.open(rules, made, attributes, user, true)
                : null;
        if (folder == null) {
            throw new Refused("a private folder made in " + parent + " (named by " + namedBy
                    + ") was not this user's when checked; name another folder with -D" + property
                    + "=FOLDER");
        }
        try {
            return loadIn(folder, digest, source);
        } finally {
            // Loaded or not: Linux and macOS keep a loaded library mapped.
            // A fresh folder holds no class loader's copy but the first.
            folder.delete(copyName(digest, 0));
            folder.close();
            try {
                Files.deleteIfExists(made);
            } catch (IOException e) {
                // Windows keeps a loaded DLL, and so its folder.
            }
        }
    }

    private String loadIn(CheckedFolder folder, String digest, Source source)
            throws Refused, IOException, Vanished {
        byte[] bytes = null;
        for (int n = 0; n < MAX_COPIES; n++) {
            String name = copyName(digest, n);
            for (int attempt = 1;; attempt++) {
                String kind = folder.kind(name);
                if (kind == null || kind.equals("file") && !digest.equals(folder.digestOf(name))) {
                    if (attempt > WRITE_ATTEMPTS) {
                        break;
                    }
                    if (bytes == null) {
                        bytes = checked(source.bytes(), digest);
                    }
                    if (!folder.write(bytes, name)) {
                        // Windows kept the file that differs, loaded somewhere.
                        break;
                    }
                    continue;
                }
                if (!kind.equals("file")) {
                    // Something of this user's own that is no copy: left alone.
                    break;
                }
                if (!folder.stillAtItsPath()) {
                    throw new Vanished();
                }
                String path = folder.path().resolve(name).toString();
                try {
                    rules.load(path);
                    return path;
                } catch (UnsatisfiedLinkError e) {
                    String message = String.valueOf(e.getMessage());
                    if (message.contains(IN_ANOTHER_LOADER)) {
                        break;
                    }
                    if (!folder.stillAtItsPath() || !"file".equals(folder.kind(name))) {
                        throw new Vanished();
                    }
                    throw new Refused("copied to " + folder.path() + ": " + message + " (if "
                            + parent + " is mounted noexec, name a folder that allows executable"
                            + " mappings with -D" + property + "=FOLDER)");
                }
            }
        }
        throw new Refused("each of the " + MAX_COPIES + " copies in " + folder.path()
                + " is loaded by another class loader of this JVM, or cannot be made");
    }

    private static byte[] checked(byte[] bytes, String digest) throws IOException {
        String found = sha256(bytes);
        if (!found.equals(digest)) {
            throw new IOException("the jar's library has the SHA-256 " + found
                    + ", not the " + digest + " written beside it: the jar is damaged");
        }
        return bytes;
    }

    /** The SHA-256 of bytes in lower case hex. */
    static String sha256(byte[] bytes) {
        return Sha256.of(bytes);
    }

    static FileAttribute<?> ownerOnly(String permissions) {
        return PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString(permissions));
    }

    static String temporaryName() {
        // Unpredictable names buy nothing in a folder no one else may
        // write in, and a SecureRandom costs a fresh JVM its providers.
        return TEMP_PREFIX + Long.toHexString(ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE);
    }

    /**
     * A folder checked to be this user's own, worked in through its handle
     * where the JVM gives one, else by path with each file's type read,
     * without following links, before it is opened.
     */
    static final class CheckedFolder {
        private final FileSystemRules rules;
        private final Path path;
        // Null where the JVM gives no handle on an open folder.
        private final SecureDirectoryStream<Path> handle;
        private final Object key;

        private CheckedFolder(FileSystemRules rules, Path path, SecureDirectoryStream<Path> handle,
                Object key) {
            this.rules = rules;
            this.path = path;
            this.handle = handle;
            this.key = key;
        }

        /**
         * The folder just checked by its attributes, opened where the JVM
         * gives a handle and mayOpen (no one else may swap it, so the open
         * cannot meet a fifo): null when the folder opened is not that one.
         */
        static CheckedFolder open(FileSystemRules rules, Path path, BasicFileAttributes checked,
                UserPrincipal user, boolean mayOpen) throws IOException {
            if (!rules.openFolders() || !mayOpen) {
                return new CheckedFolder(rules, path, null, checked.fileKey());
            }
            DirectoryStream<Path> stream = Files.newDirectoryStream(path);
            if (!(stream instanceof SecureDirectoryStream)) {
                stream.close();
                return new CheckedFolder(rules, path, null, checked.fileKey());
            }
            SecureDirectoryStream<Path> handle = (SecureDirectoryStream<Path>) stream;
            PosixFileAttributes opened =
                    handle.getFileAttributeView(PosixFileAttributeView.class).readAttributes();
            if (!opened.isDirectory() || !user.equals(opened.owner())
                    || !Collections.disjoint(opened.permissions(), GROUP_AND_OTHERS)
                    || checked.fileKey() == null || !checked.fileKey().equals(opened.fileKey())) {
                handle.close();
                return null;
            }
            return new CheckedFolder(rules, path, handle, opened.fileKey());
        }

        Path path() {
            return path;
        }

        void close() throws IOException {
            if (handle != null) {
                handle.close();
            }
        }

        private Path name(String name) {
            return path.getFileSystem().getPath(name);
        }

        /**
         * "file" for a regular file, "other" for anything else, null when
         * absent; links are not followed.
         */
        String kind(String name) throws IOException {
            BasicFileAttributes attributes;
            try {
                attributes = handle != null
                        ? handle.getFileAttributeView(name(name), BasicFileAttributeView.class,
                                        LinkOption.NOFOLLOW_LINKS)
                                  .readAttributes()
                        : Files.readAttributes(path.resolve(name), BasicFileAttributes.class,
                                LinkOption.NOFOLLOW_LINKS);
            } catch (NoSuchFileException e) {
                return null;
            }
            return attributes.isRegularFile() ? "file" : "other";
        }

        /**
         * The SHA-256 of a file just seen to be a regular one. By path on a
         * POSIX system it is opened for reading and writing, which never
         * waits for the other end of a fifo swapped in meanwhile; nothing
         * is written.
         */
        String digestOf(String name) throws IOException {
            Set<OpenOption> options = new HashSet<OpenOption>(
                    Arrays.asList(StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS));
            if (handle == null && rules.posix()) {
                options.add(StandardOpenOption.WRITE);
            }
            Sha256 sha = new Sha256();
            try (SeekableByteChannel file = handle != null
                            ? handle.newByteChannel(name(name), options)
                            : Files.newByteChannel(path.resolve(name), options)) {
                ByteBuffer buffer = ByteBuffer.allocate(1 << 16);
                while (file.read(buffer) >= 0) {
                    sha.update(buffer.array(), 0, buffer.position());
                    buffer.clear();
                }
            } catch (NoSuchFileException e) {
                return null;
            }
            return sha.hex();
        }

        /**
         * Writes bytes under a temporary name and moves it over name: false
         * when the system keeps what name holds (Windows, a loaded DLL).
         */
        boolean write(byte[] bytes, String name) throws IOException, Vanished {
            String temporary = temporaryName();
            Set<OpenOption> options = new HashSet<OpenOption>(Arrays.asList(StandardOpenOption.CREATE_NEW,
                    StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS));
            FileAttribute<?>[] attributes = rules.posix()
                    ? new FileAttribute<?>[] {ownerOnly("rw-------")}
                    : new FileAttribute<?>[0];
            SeekableByteChannel created;
            try {
                created = handle != null ? handle.newByteChannel(name(temporary), options, attributes)
                                         : Files.newByteChannel(path.resolve(temporary), options, attributes);
            } catch (NoSuchFileException e) {
                throw new Vanished();
            }
            try {
                try (SeekableByteChannel file = created) {
                    ByteBuffer buffer = ByteBuffer.wrap(bytes);
                    while (buffer.hasRemaining()) {
                        file.write(buffer);
                    }
                }
                if (handle != null) {
                    handle.move(name(temporary), handle, name(name));
                } else {
                    rules.replace(path.resolve(temporary), path.resolve(name));
                }
                return true;
            } catch (NoSuchFileException e) {
                // Another start took the temporary file for a killed JVM's.
                return true;
            } catch (IOException e) {
                deleteQuietly(temporary);
                // Only Windows refuses to replace a file, when a process has it loaded.
                if (!rules.posix() && kind(name) != null) {
                    return false;
                }
                throw e;
            }
        }

        void delete(String name) {
            deleteQuietly(name);
        }

        private void deleteQuietly(String name) {
            try {
                if (handle != null) {
                    handle.deleteFile(name(name));
                } else {
                    rules.delete(path.resolve(name));
                }
            } catch (IOException | RuntimeException e) {
                // Left to a later start, or kept by Windows while loaded.
            }
        }

        /**
         * Removes the temporary files that JVMs killed while writing a copy
         * left. A JVM writing one at that moment loses its file too: its
         * move then fails and it writes again, a bounded number of times.
         */
        void removeTemporaryFiles() throws IOException {
            List<String> temporary = new ArrayList<>();
            if (handle != null) {
                // A handle's listing may be taken once: this is it.
                for (Path entry : handle) {
                    addIfTemporary(temporary, entry);
                }
            } else {
                // java.io's listing goes by opendir, which opens with
                // O_DIRECTORY: a fifo swapped in fails at once, where
                // Files.newDirectoryStream would wait on it.
                String[] names = path.toFile().list();
                if (names == null) {
                    throw new NoSuchFileException(path.toString());
                }
                for (String name : names) {
                    addIfTemporary(temporary, path.getFileSystem().getPath(name));
                }
            }
            for (String name : temporary) {
                deleteQuietly(name);
            }
        }

        private static void addIfTemporary(List<String> temporary, Path entry) {
            String name = entry.getFileName().toString();
            if (name.startsWith(TEMP_PREFIX)) {
                temporary.add(name);
            }
        }

        /**
         * Whether the folder's path still names the folder checked, so that
         * loading by path loads the file checked; in a parent where others
         * may rename, it may have been swapped since.
         */
        boolean stillAtItsPath() {
            if (handle == null || key == null) {
                return true;
            }
            try {
                return key.equals(
                        Files.readAttributes(path, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS)
                                .fileKey());
            } catch (IOException | RuntimeException e) {
                return false;
            }
        }
    }
}
