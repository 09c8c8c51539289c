# Writes the SHA-256 of a library, in hex and alone on its line, to the file
# beside it that the loader reads from the jar (NativeLibraryLoader): the
# name of the library's place in the per-user cache, and what each cached
# copy is checked against before it is loaded.
#   cmake -DTEA_LIBRARY_FILE=<library> -P LibraryDigest.cmake   (writes <library>.sha256)
file(SHA256 "${TEA_LIBRARY_FILE}" tea_digest)
file(WRITE "${TEA_LIBRARY_FILE}.sha256" "${tea_digest}\n")
