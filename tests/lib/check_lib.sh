# What the check scripts share. Each sources it after reading its arguments:
#   . "$(dirname "$0")/../lib/check_lib.sh"      (from a folder of tests/)
# and ends with `exit $fail`.
#
#   bad MESSAGE          reports a failure and goes on; fail becomes 1
#   make_work [TEMPLATE] work: a fresh folder (mktemp -d TEMPLATE), removed on exit
#   elf_machine FILE     the Machine field of an ELF file's header
#   doc_block FILE MARKER  the lines of the fenced block after the line MARKER
#                        of FILE: the commands a document gives, run as written
#   TEA_LIBRARY          the library's name; TEA_LIBRARY_FILE its file on Linux
#   KNOWN_TOKEN          the token of 42 under the key words 1, 2, 3, and
#   KNOWN_PLAIN          what that token decrypts to (the block in hex)

fail=0
bad() { echo "FAIL: $*"; fail=1; }

make_work() {
  work=$(mktemp -d "$@") || exit 1
  trap 'rm -rf "$work"' EXIT
}

elf_machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }

doc_block() {
  awk -v marker="$2" '
    { line = $0; sub(/^ +/, "", line) }
    line == marker { found = 1; next }
    found && line ~ /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$1"
}

TEA_LIBRARY=algorithmHttpIotEndDecMervon
TEA_LIBRARY_FILE=lib$TEA_LIBRARY.so
KNOWN_TOKEN='sZl2jWFwgEI='
KNOWN_PLAIN=0000002a00000000
