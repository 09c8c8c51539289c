/**
 * TEA tokens for the receiver service: {@link
 * com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils} and the native
 * library it loads.
 *
 * <p>The command line's package is not exported: it is a program, not an
 * API, and {@code java -m} and a jlink launcher start its main class all the
 * same.
 */
module com.tovi.mervon.receiver.common.utils {
    exports com.tovi.mervon.receiver.common.utils;
}
