#!/usr/bin/env bash
# The words of the table of platforms, split on white space alone, which
# every reader of it is held against: one line "PLATFORM FIELD VALUE" for
# each field of each row, in the table's order, '-' kept.
# usage: table_words.sh TABLE
set -uo pipefail
awk '/^#/ || NF == 0 { next }
     !n { n = NF; for (i = 1; i <= NF; i++) name[i] = $i; next }
     { for (i = 1; i <= n; i++) print $1, name[i], $i }' "$1"
