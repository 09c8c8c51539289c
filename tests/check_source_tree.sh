#!/usr/bin/env bash
# The tracked sources as a reader and the project's style see them: no
# merge-conflict markers in any tracked text file (they show in a rendered
# page and break code), the includes of each layer as docs/architecture.md
# allows them, found by the commands it gives, and the C and C++ of codec/,
# jni/ and library/ as the project's .clang-format lays them out. Outside a
# git checkout (a source archive) there is no list of tracked files, and the
# check skips.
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

# The layering of docs/architecture.md, by the commands it gives: what each
# folder includes, and which files outside codec/arch/ name it.
layering=$(doc_block "$src/docs/architecture.md" "<!-- source-tree: layering -->")
[ -n "$layering" ] || bad "no block source-tree: layering in docs/architecture.md"
mapfile -t codec_headers < <(git -C "$src" ls-files -- 'codec/*.h' | xargs -n1 basename)
# The file names of the "..." includes among git grep's lines.
quoted_includes() { sed -nE 's/.*#include "([^"]*)".*/\1/p' | xargs -n1 basename; }
while IFS= read -r command; do
  command=$(sed -E 's/ +# .*$//' <<<"$command")
  answer=$(cd "$src" && eval "$command") || { bad "the layering command '$command' found nothing"; continue; }
  case $command in
    *codec/*:!codec/arch*)
      allowed=$(git -C "$src" ls-files -- 'codec/*form_choice.cpp') found=$answer ;;
    *codec/*)
      allowed=$(printf '%s\n' "${codec_headers[@]}" default_key.inc)
      found=$(quoted_includes <<<"$answer") ;;
    *jni/*)
      # A system header is taken as such unless the project has one of its name.
      allowed=$(printf '%s\n' forms.h tea_constants.h com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h \
                $(git -C "$src" ls-files -- 'jni/*.h' | xargs -n1 basename))
      found=$(quoted_includes <<<"$answer"
              sed -nE 's/.*#include <([^>]*)>.*/\1/p' <<<"$answer" | xargs -rn1 basename |
                grep -xF -f <(git -C "$src" ls-files -- '*.h' | xargs -n1 basename)) ;;
    *library/*)
      allowed=$(printf '%s\n' forms.h tea_codec.h)
      found=$(quoted_includes <<<"$answer") ;;
    *) bad "the layering command '$command' names no folder this check knows"; continue ;;
  esac
  strays=$(grep -vxF -f <(printf '%s\n' "$allowed") <<<"$found" | sort -u)
  if [ -n "$strays" ]; then
    bad "'$command' finds what docs/architecture.md does not allow there: $(tr '\n' ' ' <<<"$strays")"
  else
    echo "ok: $command"
  fi
done <<<"$layering"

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
