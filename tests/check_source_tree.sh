#!/usr/bin/env bash
# The tracked sources as a reader and the project's style see them: no
# merge-conflict markers in any tracked text file (they show in a rendered
# page and break code), the includes of each layer as docs/architecture.md
# allows them, found by the commands it gives (and stray includes planted
# into a copy of the layers, which must fail it), and the C and C++ of codec/,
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

# The layering of docs/architecture.md, by the commands it gives, in the
# checkout TREE: what each folder includes, and which files outside
# codec/arch/ name it. An include is held by the whole name it is written
# with, as the compiler looks it up (relative to codec/, codec/include/ or
# the including folder): "arch/x86/x86_forms.h" is not "forms.h".
#   check_layering TREE
check_layering() {
  local tree=$1 layering command answer allowed found strays codec_headers project_headers
  layering=$(doc_block "$tree/docs/architecture.md" "<!-- source-tree: layering -->")
  [ -n "$layering" ] || bad "no block source-tree: layering in docs/architecture.md"
  codec_headers=$(git -C "$tree" ls-files -- 'codec/*.h' | sed -E 's#^codec/(include/)?##')
  project_headers=$(git -C "$tree" ls-files -- '*.h' | xargs -n1 basename)
  while IFS= read -r command; do
    command=$(sed -E 's/ +# .*$//' <<<"$command")
    answer=$(cd "$tree" && eval "$command") || { bad "the layering command '$command' found nothing"; continue; }
    case $command in
      *codec/*:!codec/arch*)
        allowed=$(git -C "$tree" ls-files -- 'codec/*form_choice.cpp') found=$answer ;;
      *codec/*)
        allowed=$(printf '%s\n' "$codec_headers" default_key.inc)
        found=$(quoted_includes <<<"$answer") ;;
      *jni/*)
        # A system header is taken as such unless the project has one of its file name.
        allowed=$(printf '%s\n' forms.h tea_constants.h com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h \
                  $(git -C "$tree" ls-files -- 'jni/*.h' | sed 's#^jni/##'))
        found=$(quoted_includes <<<"$answer"
                sed -nE 's/.*#include <([^>]*)>.*/\1/p' <<<"$answer" |
                  while IFS= read -r name; do
                    if grep -qxF -- "$(basename "$name")" <<<"$project_headers"; then echo "$name"; fi
                  done) ;;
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
}
# The names of the "..." includes among git grep's lines, as written.
quoted_includes() { sed -nE 's/.*#include "([^"]*)".*/\1/p'; }
check_layering "$src"

# Each stray include planted into a copy of the layers must fail the check,
# which must name it; the first ones are named so that a comparison of file
# names, or of parts of names, would take them for allowed ones.
make_work
tree=$work/tree
mkdir "$tree"
git -C "$src" ls-files -z -- docs/architecture.md codec jni library |
  (cd "$src" && xargs -0 tar -cf - --) | tar -xf - -C "$tree"
git -C "$tree" init -q && git -C "$tree" add -A || bad "no copy of the layers to plant includes in"
# file ~ the line planted at its end ~ what the check must name
while IFS='~' read -r file line stray; do
  cp "$tree/$file" "$work/original"
  echo "$line" >>"$tree/$file"
  out=$( (fail=0; check_layering "$tree"; exit $fail) 2>&1)
  status=$?
  cp "$work/original" "$tree/$file"
  if [ $status -ne 0 ] && grep -F -- "does not allow there:" <<<"$out" | grep -qF -- " $stray "; then
    echo "ok: '$line' planted in $file fails the layering, named"
  else
    echo "$out"
    bad "'$line' planted in $file: the layering check $([ $status -eq 0 ] && echo passed || echo "did not name $stray")"
  fi
done <<'PLANTS'
library/main.cpp~#include "arch/x86/x86_forms.h"~arch/x86/x86_forms.h
library/main.cpp~#include "../codec/forms.h"~../codec/forms.h
library/main.cpp~#include "tea_constants.h"~tea_constants.h
jni/payload_text.cpp~#include "arch/x86/x86_forms.h"~arch/x86/x86_forms.h
jni/payload_text.cpp~#include <arch/x86/x86_forms.h>~arch/x86/x86_forms.h
jni/payload_text.cpp~#include "form_tables.h"~form_tables.h
codec/tea_blocks.cpp~#include "../library/tea_codec.h"~../library/tea_codec.h
codec/tea_blocks.cpp~#include "payload_text.h"~payload_text.h
codec/tea_blocks.cpp~#include "arch/x86/x86_forms.h"~codec/tea_blocks.cpp
PLANTS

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
