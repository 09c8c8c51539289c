package com.tovi.mervon.receiver.common.utils;

import static com.tovi.mervon.receiver.common.utils.TokenReference.blocks;
import static com.tovi.mervon.receiver.common.utils.TokenReference.numberBlock;
import static com.tovi.mervon.receiver.common.utils.TokenReference.token;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The native methods as Java sees them, in the JVM that loads the library. */
class Base64TeaJniUtilsTest {
    @Test
    void referenceCipherMatchesAPublishedTeaVector() {
        int[] key = {0x01234567, 0x12345678, 0x23456789, 0x3456789a};
        assertArrayEquals(blocks("773dc179878a81c0"),
                TokenReference.encipher(blocks("0102030405060708"), key));
    }

    @Test
    void roadOfOneRequest() {
        String token = Base64TeaJniUtils.encrypt("42", 0, 0, 0);
        assertEquals(token(numberBlock(42), 0, 0, 0), token);
        assertEquals(12, token.length());
        assertTrue(token.endsWith("=") && !token.endsWith("=="), token);
        assertArrayEquals(
                new byte[] {0, 0, 0, 0x2a, 0, 0, 0, 0}, Base64TeaJniUtils.decrypt(token, 0, 0, 0));
    }

    static Stream<Arguments> numberForms() {
        return Stream.of(arguments("0", 0), arguments("abc", 0), arguments("", 0),
                arguments("42", 42), arguments(" 42", 42), arguments("\t\n42", 42),
                arguments("42xyz", 42), arguments("+42", 42), arguments("-42", -42),
                arguments("-1", -1), arguments("4\u00002", 4), arguments("\u0663", 0),
                arguments("2147483647", Integer.MAX_VALUE),
                arguments("-2147483648", Integer.MIN_VALUE),
                arguments("2147483648", Integer.MIN_VALUE), arguments("4294967338", 42),
                arguments("99999999999999999999", -1), arguments("-99999999999999999999", 0));
    }

    @ParameterizedTest(name = "encrypt(\"{0}\") enciphers {1}")
    @MethodSource("numberForms")
    void numberForms(String text, int value) {
        for (int[] k : new int[][] {{0, 0, 0}, {1, 2, 3}}) {
            String token = Base64TeaJniUtils.encrypt(text, k[0], k[1], k[2]);
            assertEquals(token(numberBlock(value), k[0], k[1], k[2]), token);
            assertArrayEquals(
                    numberBlock(value), Base64TeaJniUtils.decrypt(token, k[0], k[1], k[2]));
        }
    }

    static Stream<Arguments> hexCommaForms() {
        return Stream.of(arguments("0a1b,2c3d", "0a1b2c2c3d"), arguments("0A1B,2C3D", "0a1b2c2c3d"),
                arguments("abc", "ab"), arguments(",", "2c"), arguments("0a,", "0a2c"),
                arguments(",,0a", "2c2c0a"), arguments("0011223344556677", "0011223344556677"),
                arguments("00112233445566778899", "00112233445566778899"), arguments(" 1", "01"),
                arguments("+f", "0f"), arguments("-1", "ff"), arguments("1z", "01"),
                arguments("", null), arguments("a", null), arguments("zz", null),
                arguments("-z", null), arguments("g1", null), arguments("  ", null),
                arguments("0a,zz", null), arguments("\u00e9", null), arguments("0a\u0000", null));
    }

    @ParameterizedTest(name = "encryptForHex(\"{0}\") enciphers {1}")
    @MethodSource("hexCommaForms")
    void hexCommaForms(String text, String payload) {
        String token = Base64TeaJniUtils.encryptForHex(text, 1, 2, 3);
        if (payload == null) {
            assertNull(token);
            return;
        }
        assertEquals(token(blocks(payload), 1, 2, 3), token);
        assertArrayEquals(blocks(payload), Base64TeaJniUtils.decrypt(token, 1, 2, 3));
    }

    @Test
    void tokenLengthFollowsWholeBlocks() {
        assertEquals(12, Base64TeaJniUtils.encryptForHex("0011223344556677", 1, 2, 3).length());
        assertEquals(24, Base64TeaJniUtils.encryptForHex("00112233445566778899", 1, 2, 3).length());
    }

    static Stream<Arguments> keyWords() {
        return Stream.of(arguments(0, 0, 0), arguments(1, 2, 3), arguments(0, 0, 1),
                arguments(1, 0, 0), arguments(-1, -1, -1),
                arguments(Integer.MIN_VALUE, Integer.MAX_VALUE, 0x12345678));
    }

    @ParameterizedTest(name = "key words {0}, {1}, {2}")
    @MethodSource("keyWords")
    void keyWords(int a, int b, int c) {
        assertEquals(token(numberBlock(7), a, b, c), Base64TeaJniUtils.encrypt("7", a, b, c));
        assertEquals(token(blocks("cafe2cf00d"), a, b, c),
                Base64TeaJniUtils.encryptForHex("cafe,f00d", a, b, c));
    }

    @Test
    void decryptWithOtherKeyWordsDoesNotGiveThePlainTextBack() {
        String token = Base64TeaJniUtils.encrypt("42", 1, 2, 3);
        assertNotEquals(token, Base64TeaJniUtils.encrypt("42", 0, 0, 0));
        byte[] wrong = Base64TeaJniUtils.decrypt(token, 1, 2, 4);
        assertEquals(8, wrong.length);
        assertFalse(Arrays.equals(numberBlock(42), wrong));
        assertFalse(Arrays.equals(numberBlock(42), Base64TeaJniUtils.decrypt(token, 0, 0, 0)));
    }

    @Test
    void nullArgumentsGiveNull() {
        assertNull(Base64TeaJniUtils.encrypt(null, 0, 0, 0));
        assertNull(Base64TeaJniUtils.decrypt(null, 0, 0, 0));
        assertNull(Base64TeaJniUtils.encryptForHex(null, 0, 0, 0));
    }

    @ParameterizedTest(name = "decrypt(\"{0}\") is null")
    @MethodSource("badTokens")
    void badTokensGiveNull(String token) {
        assertNull(Base64TeaJniUtils.decrypt(token, 1, 2, 3));
    }

    static Stream<String> badTokens() {
        // A token and one character more is refused for its length alone:
        // the size it would decode to is one whole block.
        return Stream.of("", "abc", "AAAAA", "AAAA", "AAAAAAAAAAAAAAAA", "\u00e9\u00e9",
                "AAAAAAAAAAA\u0000", token(numberBlock(42), 1, 2, 3) + "A");
    }

    // Eight threads call all three methods at once, each with inputs of its
    // own, and check every result.
    @Test
    void eightThreadsAtOnce() throws Exception {
        int threads = 8;
        int rounds = 2000;
        CountDownLatch start = new CountDownLatch(1);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                int id = t;
                Callable<Integer> work = () -> {
                    start.await();
                    int checked = 0;
                    for (int i = 0; i < rounds; i++) {
                        int n = id * 1_000_003 + i;
                        int a = i % 3 == 0 ? 0 : id;
                        String number = Base64TeaJniUtils.encrypt(Integer.toString(n), a, 0, 0);
                        assertEquals(token(numberBlock(n), a, 0, 0), number);
                        assertArrayEquals(
                                numberBlock(n), Base64TeaJniUtils.decrypt(number, a, 0, 0));
                        String hex = String.format("%02x%02x,%08x", id, i & 0xFF, n);
                        String payload = String.format("%02x%02x2c%08x", id, i & 0xFF, n);
                        String hexToken = Base64TeaJniUtils.encryptForHex(hex, id, i, 1);
                        assertEquals(token(blocks(payload), id, i, 1), hexToken);
                        assertArrayEquals(
                                blocks(payload), Base64TeaJniUtils.decrypt(hexToken, id, i, 1));
                        assertNull(Base64TeaJniUtils.encryptForHex("zz", id, i, 1));
                        assertNull(Base64TeaJniUtils.decrypt("abc", id, i, 1));
                        checked++;
                    }
                    return checked;
                };
                results.add(pool.submit(work));
            }
            start.countDown();
            for (Future<Integer> result : results) {
                assertEquals(rounds, result.get(2, TimeUnit.MINUTES));
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
