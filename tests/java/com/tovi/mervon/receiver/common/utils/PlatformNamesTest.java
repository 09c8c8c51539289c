package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The loader looks for each platform's library where the build puts it: for
 * every row of the build's table of platforms, and each os.arch a JVM there
 * reports, the jar folder and the file name in it. No JVM of the other
 * platforms is needed: the names come from the two property values alone.
 */
class PlatformNamesTest {
    /** The table's rows, each a map from the names of its header line to the row's fields. */
    static List<Map<String, String>> rows() throws IOException {
        List<Map<String, String>> rows = new ArrayList<>();
        String[] header = null;
        for (String line : Files.readAllLines(
                     Paths.get(System.getProperty("tea.platforms.file")), StandardCharsets.UTF_8)) {
            if (line.isBlank() || line.startsWith("#")) {
                continue;
            }
            String[] fields = line.trim().split("\\s+");
            if (header == null) {
                header = fields;
                continue;
            }
            if (fields.length != header.length) {
                throw new IOException("a row of " + fields.length + " fields under a header of "
                        + header.length + ": " + line);
            }
            Map<String, String> row = new HashMap<>();
            for (int i = 0; i < header.length; i++) {
                row.put(header[i], fields[i]);
            }
            rows.add(row);
        }
        return rows;
    }

    /**
     * The reader gives every field of every row by its header name, the last
     * one included, as the table's words hold it (tests/platforms/table_words.sh,
     * which the other readers are held against too): a reader that lost or
     * shifted a column would map the loader's names from another.
     */
    @Test
    void readsEveryFieldOfEveryRowAsTheTableHoldsIt() throws IOException {
        Map<String, Map<String, String>> want = new LinkedHashMap<>();
        for (String line : Files.readAllLines(Paths.get(System.getProperty("tea.platforms.words")),
                     StandardCharsets.UTF_8)) {
            String[] words = line.split(" ", 3);
            want.computeIfAbsent(words[0], platform -> new HashMap<>()).put(words[1], words[2]);
        }
        assertFalse(want.isEmpty(), "no words of the table");
        Map<String, Map<String, String>> got = new LinkedHashMap<>();
        for (Map<String, String> row : rows()) {
            got.put(row.get("platform"), row);
        }
        assertEquals(new ArrayList<>(want.keySet()), new ArrayList<>(got.keySet()));
        for (Map.Entry<String, Map<String, String>> row : want.entrySet()) {
            assertEquals(row.getValue(), got.get(row.getKey()), row.getKey());
        }
    }

    static Stream<Arguments> platforms() throws IOException {
        List<Arguments> cases = new ArrayList<>();
        for (Map<String, String> row : rows()) {
            for (String arch : row.get("os.arch").split(",")) {
                cases.add(Arguments.of(
                        row.get("os.name"), arch, row.get("platform"), row.get("library")));
            }
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "os.name {0}, os.arch {1}: {2}/{3}")
    @MethodSource("platforms")
    void eachPlatformOfTheBuildMapsToItsJarFolderAndFile(
            String osName, String osArch, String folder, String library) {
        assertEquals(folder, PlatformNames.folder(osName, osArch));
        assertEquals(library, PlatformNames.libraryFile(osName));
    }

    /**
     * The names JVMs of macOS and Windows report, whether or not the table
     * has their row yet: Windows names its version in os.name, in any case;
     * a JVM's os.arch is its own processor, so an x86-64 JVM under Rosetta
     * on Apple silicon (os.arch x86_64) takes the x86-64 library.
     */
    @ParameterizedTest(name = "os.name {0}, os.arch {1}: {2}/{3}")
    @CsvSource({"Mac OS X, aarch64, darwin-aarch64, libalgorithmHttpIotEndDecMervon.dylib",
            "Mac OS X, x86_64, darwin-x86-64, libalgorithmHttpIotEndDecMervon.dylib",
            "Windows 10, amd64, win32-x86-64, algorithmHttpIotEndDecMervon.dll",
            "Windows 11, amd64, win32-x86-64, algorithmHttpIotEndDecMervon.dll",
            "Windows Server 2022, amd64, win32-x86-64, algorithmHttpIotEndDecMervon.dll",
            "WINDOWS 11, AMD64, win32-x86-64, algorithmHttpIotEndDecMervon.dll",
            "Windows 11, aarch64, win32-aarch64, algorithmHttpIotEndDecMervon.dll",
            "Linux, amd64, linux-x86-64, libalgorithmHttpIotEndDecMervon.so",
            "Linux, sparcv9, linux-sparcv9, libalgorithmHttpIotEndDecMervon.so"})
    void
    macOsAndWindowsJvmsAreNamedByTheirOwnProcessor(
            String osName, String osArch, String folder, String library) {
        assertEquals(folder, PlatformNames.folder(osName, osArch));
        assertEquals(library, PlatformNames.libraryFile(osName));
    }

    /**
     * The jar's ARM library is hard-float: a JVM whose sun.arch.abi lacks
     * "hf" is refused by a reason that names its ABI; every other JVM,
     * one that does not report an ABI included, is served.
     */
    @ParameterizedTest(name = "os.arch {0}, sun.arch.abi {1}: refused {2}")
    @CsvSource(value = {"arm, gnueabi, true", "arm, eabi, true", "ARM, gnueabi, true",
                       "arm, gnueabihf, false", "arm, NULL, false", "arm, '', false",
                       "aarch64, gnueabi, false", "amd64, NULL, false"},
            nullValues = "NULL")
    void
    aSoftFloatArmJvmIsRefusedByItsAbi(String osArch, String abi, boolean refused) {
        String refusal = PlatformNames.abiRefusal(osArch, abi);
        if (refused) {
            assertTrue(refusal != null && refusal.contains("sun.arch.abi=" + abi), refusal);
        } else {
            assertNull(refusal);
        }
    }

    /** This JVM's own platform is one of the table's, so the jar has its library. */
    @Test
    void thisJvmIsOneOfTheTablesPlatforms() throws IOException {
        String mine =
                PlatformNames.folder(System.getProperty("os.name"), System.getProperty("os.arch"));
        List<String> folders = new ArrayList<>();
        for (Map<String, String> row : rows()) {
            folders.add(row.get("platform"));
        }
        assertTrue(folders.contains(mine), mine + " is not among " + folders);
        assertEquals(System.mapLibraryName(PlatformNames.LIBRARY_NAME),
                PlatformNames.libraryFile(System.getProperty("os.name")));
    }
}
