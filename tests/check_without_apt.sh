#!/usr/bin/env bash
# The scripts a new user runs first, on a machine without dpkg (a Mac), and
# on one without apt-get where packages are missing: each must stop at once
# with status 1, before it prints or builds anything, and say what it needs
# (Debian or Ubuntu, a machine or a container, and the packages by name),
# rather than build half of something and die on a missing command. They
# run from a copy of scripts/ (so that a script that went on would build
# nothing of the source tree) with a PATH of links to every command here but
# the ones taken away; where apt-get stays, a stand-in that only records its
# calls takes its place.
# usage: check_without_apt.sh SOURCE_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
. "$src/tests/lib/check_lib.sh"
make_work

copy="$work/tree"
mkdir -p "$copy/cmake"
cp -r "$src/scripts" "$copy/"
cp "$src/cmake/platforms.txt" "$copy/cmake/"

# A folder of links to the commands of the usual folders but apt-get and
# the tools named; apt-get itself, unless named, is a stand-in that records
# its calls, so that no run here installs anything.
#   path_without NAME TOOL...
path_without() {
  local bin="$work/$1" dir file files=()
  shift
  declare -A taken=([apt-get]=1)
  for file in "$@"; do taken[$file]=1; done
  mkdir "$bin"
  for dir in /usr/local/bin /usr/bin /bin /usr/local/sbin /usr/sbin /sbin; do
    for file in "$dir"/*; do
      [ -x "$file" ] && [ -z "${taken[${file##*/}]:-}" ] || continue
      taken[${file##*/}]=1
      files+=("$file")
    done
  done
  ln -s -t "$bin" -- "${files[@]}"
  if ! printf '%s\n' "$@" | grep -qx apt-get; then
    printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-get.calls"\nexit 1\n' "$work" >"$bin/apt-get"
    chmod +x "$bin/apt-get"
  fi
}
# Without dpkg nothing can tell what is installed; without apt-get only what
# is missing matters, and a dpkg-query that finds nothing makes it all missing.
path_without no-dpkg dpkg dpkg-query
path_without no-apt-get apt-get dpkg-query
printf '#!/bin/sh\nexit 1\n' >"$work/no-apt-get/dpkg-query"
chmod +x "$work/no-apt-get/dpkg-query"
declare -A says=(
  [no-dpkg]='this machine has no dpkg\.'
  [no-apt-get]='the [a-z-]+ packages cmake g\+\+ .* are not installed, and this machine has no apt-get to install them\.'
)

for case in no-dpkg no-apt-get; do
  for command in "demo.sh" "test.sh quick" "bench.sh codec" "build-platforms.sh" "setup.sh build"; do
    script=${command%% *}
    # shellcheck disable=SC2086 # the command's words
    (cd "$copy" && env PATH="$work/$case" bash scripts/$command) >"$work/out" 2>"$work/err" </dev/null
    status=$?
    what="$case: bash scripts/$command"
    if [ $status -ne 1 ]; then
      bad "$what ended with status $status, not 1: $(tr '\n' ' ' <"$work/err")"
    elif ! grep -qE "^$script: ${says[$case]}\$" "$work/err" ||
         ! grep -q 'run them on Debian or Ubuntu, a machine or a container' "$work/err" ||
         ! grep -q 'cmake g++ make openjdk-17-jdk-headless binutils;' "$work/err"; then
      bad "$what does not say what it lacks and needs: $(tr '\n' ' ' <"$work/err")"
    elif [ -s "$work/out" ] || [ -e "$copy/build" ] || [ -e "$work/apt-get.calls" ]; then
      bad "$what went on before it stopped: $(tr '\n' ' ' <"$work/out") $(ls "$copy")"
    else
      echo "ok: $what stops at once: $(head -n 1 "$work/err")"
    fi
    rm -rf "$copy/build" "$work/apt-get.calls"
  done
done
exit $fail
