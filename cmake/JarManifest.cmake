# Writes the jar's manifest when the jar is packed: the lines of TEMPLATE,
# then the default key's check value, read from the file the default-key
# target writes, so that the manifest follows the key as the library does.
#   cmake -DTEMPLATE=<file> -DCHECK_VALUE_FILE=<default_key.kcv> -DOUTPUT=<manifest> -P JarManifest.cmake
file(READ "${TEMPLATE}" lines)
file(STRINGS "${CHECK_VALUE_FILE}" check_value LIMIT_COUNT 1)
if(NOT check_value MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  message(FATAL_ERROR "${CHECK_VALUE_FILE} holds no check value")
endif()
file(WRITE "${OUTPUT}" "${lines}Default-Key-Check-Value: ${check_value}\n")
