#!/usr/bin/env bash
# The fresh Debian's runner of the documents' blocks (doc_blocks.sh), run on
# the build host against blocks written here: what the fresh-Debian check
# takes as an answer must be one, and a block that fails or is missing must
# fail it. Each case is a document holding one block, run and read as
# check_fresh_debian.sh does.
# usage: check_doc_blocks.sh
set -uo pipefail
tests=$(cd "$(dirname "$0")/.." && pwd)
. "$tests/lib/check_lib.sh"
. "$tests/fresh/doc_blocks.sh"
make_work
src=$work/src root="" blocks=$work/blocks place="the host"
mkdir "$src" "$blocks" "$work/folder"
in_chroot() { env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 "$@"; }

# name ~ the block's commands (none: no block) ~ the lines it must print, comma-separated ~ 'ok' or what the failure says
while IFS='~' read -r name commands lines want; do
  [ -n "$name" ] || continue
  {
    echo "# A document"
    if [ -n "$commands" ]; then
      printf '<!-- fresh-debian: case -->\n```sh\n%s\n```\n' "$commands"
    fi
  } >"$src/README.md"
  rm -f "$work/case.log"
  IFS=, read -ra expected <<<"$lines"
  (run_block README.md case "$work/folder" && expect_lines case "${expected[@]}") >"$work/out" 2>&1
  status=$?
  if [ "$want" = ok ] && [ $status -eq 0 ]; then
    echo "ok: $name"
  elif [ "$want" != ok ] && [ $status -ne 0 ] && grep -qF -- "$want" "$work/out"; then
    echo "ok: $name"
  else
    cat "$work/out"
    bad "$name: status $status, want $([ "$want" = ok ] && echo 0 || echo "a failure saying \"$want\"")"
  fi
done <<CASES
an answer on a line of its own is found~echo $KNOWN_TOKEN~$KNOWN_TOKEN~ok
an answer inside an error line is no answer~echo "error: decrypt: 'AAAA': $KNOWN_TOKEN was wanted"~$KNOWN_TOKEN~FAIL: the case commands did not print '$KNOWN_TOKEN'
an answer that begins a longer line is no answer~echo "$KNOWN_TOKEN and more"~$KNOWN_TOKEN~FAIL: the case commands did not print '$KNOWN_TOKEN'
an answer after blanks is no answer~echo "  $KNOWN_TOKEN"~$KNOWN_TOKEN~FAIL: the case commands did not print '$KNOWN_TOKEN'
every line must be there~echo $KNOWN_TOKEN~$KNOWN_TOKEN,$KNOWN_PLAIN~FAIL: the case commands did not print '$KNOWN_PLAIN'
the lines may come in any order among others~printf '%s\\n' x $KNOWN_PLAIN y $KNOWN_TOKEN~$KNOWN_TOKEN,$KNOWN_PLAIN~ok
the block runs in the folder named~pwd~$work/folder~ok
a command that fails fails the block~false; echo $KNOWN_TOKEN~$KNOWN_TOKEN~FAIL: the case commands of README.md in the host
a command that fails inside a pipeline fails the block~false | cat; echo $KNOWN_TOKEN~$KNOWN_TOKEN~FAIL: the case commands of README.md in the host
an unset variable fails the block~echo "\$never_set"; echo $KNOWN_TOKEN~$KNOWN_TOKEN~FAIL: the case commands of README.md in the host
a missing block fails~~$KNOWN_TOKEN~FAIL: no block fresh-debian: case in README.md
CASES
exit $fail
