# Runs the documents' blocks and reads what they print, for
# check_fresh_debian.sh; a file of its own so that check_doc_blocks.sh can
# hold the runner and its matching to account on the build host. The script
# that sources it (after tests/lib/check_lib.sh) sets
#   src     the source folder, whose documents hold the blocks
#   work    the folder of the logs: NAME.log holds the output of block NAME
#   root    the system the blocks run in, as the host sees it ('' for the host)
#   blocks  the folder there, as that system sees it, for the blocks' scripts
#   place   that system in words, for the messages ("a fresh bookworm")
# and defines in_chroot COMMAND..., which runs a command in that system.
#
#   run_block FILE NAME DIR   runs the block NAME of FILE in the system's
#                             folder DIR under bash -euxo pipefail; ends the
#                             script when it is missing or fails
#   expect_lines NAME LINE... ends the script unless each LINE is a whole
#                             line of the block's output

run_block() {
  local file=$1 name=$2 dir=$3 start=$SECONDS
  doc_block "$src/$file" "<!-- fresh-debian: $name -->" >"$root$blocks/$name.sh"
  if [ ! -s "$root$blocks/$name.sh" ]; then
    echo "FAIL: no block fresh-debian: $name in $file"; exit 1
  fi
  if ! in_chroot bash -c "cd $dir && bash -euxo pipefail $blocks/$name.sh" >"$work/$name.log" 2>&1; then
    tail -30 "$work/$name.log"; echo "FAIL: the $name commands of $file in $place"; exit 1
  fi
  echo "ok: the $name commands of $file work as written ($((SECONDS - start)) s)"
}

# A line found inside a longer one (an error message quoting the answer) is
# no answer: grep -x.
expect_lines() {
  local name=$1 line
  shift
  for line in "$@"; do
    if ! grep -qxF -- "$line" "$work/$name.log"; then
      tail -30 "$work/$name.log"; echo "FAIL: the $name commands did not print '$line'"; exit 1
    fi
  done
}
