package com.tovi.mervon.receiver.common.utils;

import static com.tovi.mervon.receiver.common.utils.TokenReference.blocks;
import static com.tovi.mervon.receiver.common.utils.TokenReference.numberBlock;
import static com.tovi.mervon.receiver.common.utils.TokenReference.token;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import org.junit.jupiter.api.Test;

/** The library's methods declared as instance methods give the same results. */
class InstanceMethodsTest {
    private final Base64TeaJniUtils first = new Base64TeaJniUtils();
    private final Base64TeaJniUtils second = new Base64TeaJniUtils();

    @Test
    void roadOfOneRequest() {
        String token = first.encrypt("42", 0, 0, 0);
        assertEquals(token(numberBlock(42), 0, 0, 0), token);
        assertArrayEquals(numberBlock(42), second.decrypt(token, 0, 0, 0));
    }

    @Test
    void everyMethodAgreesWithTheReferenceWhicheverObjectReceivesTheCall() {
        for (Base64TeaJniUtils utils : new Base64TeaJniUtils[] {first, second}) {
            assertEquals(token(numberBlock(-7), 1, 2, 3), utils.encrypt(" -7", 1, 2, 3));
            String hexToken = utils.encryptForHex("0a1b,2c3d", 1, 2, 3);
            assertEquals(token(blocks("0a1b2c2c3d"), 1, 2, 3), hexToken);
            assertArrayEquals(blocks("0a1b2c2c3d"), utils.decrypt(hexToken, 1, 2, 3));
        }
    }

    @Test
    void nullAndBadInputGiveNull() {
        assertNull(first.encrypt(null, 0, 0, 0));
        assertNull(first.decrypt(null, 0, 0, 0));
        assertNull(first.encryptForHex(null, 0, 0, 0));
        assertNull(first.decrypt("abc", 0, 0, 0));
        assertNull(first.encryptForHex("zz", 0, 0, 0));
    }
}
