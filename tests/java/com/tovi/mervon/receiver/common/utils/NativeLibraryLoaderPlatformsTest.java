package com.tovi.mervon.receiver.common.utils;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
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
 * platforms is needed: the loader maps the two property values alone.
 */
class NativeLibraryLoaderPlatformsTest {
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
            Map<String, String> row = new HashMap<>();
            for (int i = 0; i < header.length; i++) {
                row.put(header[i], fields[i]);
            }
            rows.add(row);
        }
        return rows;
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
        assertEquals(folder, NativeLibraryLoader.platformFolder(osName, osArch));
        assertEquals(library, NativeLibraryLoader.libraryFileName(osName));
    }

    /** A Windows JVM names its version in os.name, and reports it in any case. */
    @Test
    void windowsIsKnownByTheFirstWordOfItsName() {
        for (String osName :
                new String[] {"Windows 10", "Windows 11", "Windows Server 2022", "WINDOWS 11"}) {
            assertEquals(
                    "win32-x86-64", NativeLibraryLoader.platformFolder(osName, "amd64"), osName);
            assertEquals("algorithmHttpIotEndDecMervon.dll",
                    NativeLibraryLoader.libraryFileName(osName), osName);
        }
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
    void aSoftFloatArmJvmIsRefusedByItsAbi(String osArch, String abi, boolean refused) {
        String refusal = NativeLibraryLoader.abiRefusal(osArch, abi);
        if (refused) {
            assertTrue(refusal != null && refusal.contains("sun.arch.abi=" + abi), refusal);
        } else {
            assertNull(refusal);
        }
    }

    /** This JVM's own platform is one of the table's, so the jar has its library. */
    @Test
    void thisJvmIsOneOfTheTablesPlatforms() throws IOException {
        String mine = NativeLibraryLoader.platformFolder(
                System.getProperty("os.name"), System.getProperty("os.arch"));
        List<String> folders = new ArrayList<>();
        for (Map<String, String> row : rows()) {
            folders.add(row.get("platform"));
        }
        assertTrue(folders.contains(mine), mine + " is not among " + folders);
        assertEquals(System.mapLibraryName(NativeLibraryLoader.LIBRARY_NAME),
                NativeLibraryLoader.libraryFileName(System.getProperty("os.name")));
    }
}
