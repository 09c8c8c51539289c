#!/usr/bin/env bash
# The tracked sources as a reader and the project's style see them: no
# merge-conflict markers in any tracked text file (they show in a rendered
# page and break code), and the C and C++ of codec/, jni/ and library/ as
# the project's .clang-format lays them out. Outside a git checkout (a
# source archive) there is no list of tracked files, and the check skips.
# usage: check_source_tree.sh SOURCE_DIR CLANG_FORMAT
set -uo pipefail
src=$1 clang_format=$2
. "$(dirname "$0")/lib/check_lib.sh"

if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $src is not a git checkout"
  exit 77
fi

# A conflict always leaves its opening and closing lines; "=======" alone
# may be a heading's underline.
markers=$(git -C "$src" grep -I -n -E '^(<<<<<<<|>>>>>>>|[|]{7})( |$)' -- . || true)
if [ -n "$markers" ]; then
  echo "$markers"
  bad "merge-conflict markers in tracked files"
else
  echo "ok: no merge-conflict markers in the tracked text files"
fi

mapfile -t sources < <(git -C "$src" ls-files -- codec jni library | grep -E '\.(c|cc|cpp|h|hpp)$')
if [ ${#sources[@]} -eq 0 ]; then
  bad "no C or C++ sources listed in codec/, jni/ and library/"
elif ! differences=$(cd "$src" && "$clang_format" --dry-run --Werror "${sources[@]}" 2>&1); then
  echo "$differences" | head -40
  bad "sources in codec/, jni/ or library/ differ from their clang-format layout: $clang_format -i FILE"
else
  echo "ok: ${#sources[@]} sources in codec/, jni/ and library/ are as $clang_format lays them out"
fi
exit $fail
