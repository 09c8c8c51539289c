# The one shell reader of cmake/platforms.txt, sourced by every script that
# reads the table; fields are found by the names of its header line.
#   tea_platform_fields FIELD...     for each row, the named fields, space-separated, in that order
#   tea_platform_field PLATFORM FIELD  the field of one row; fails when the table has no such row
# Both fail, naming it, on a field the header lacks or a row whose fields
# the header does not name one for one. A caller checks that status on the
# read alone, as a process substitution loses it and a pipe keeps it only
# under pipefail:
#   rows=$(tea_platform_fields platform toolchain) || exit 1
#   while read -r platform toolchain; do ...; done <<<"$rows"
TEA_PLATFORMS_FILE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../cmake" && pwd)/platforms.txt

tea_platform_fields() {
  awk -v fields="$*" -v table="$TEA_PLATFORMS_FILE" '
    /^#/ || NF == 0 { next }
    !header {
      for (i = 1; i <= NF; i++) column[$i] = i
      wanted = split(fields, field, " ")
      for (i = 1; i <= wanted; i++) {
        if (!(field[i] in column)) {
          print "platforms.sh: no field " field[i] " in " table > "/dev/stderr"
          exit 2
        }
      }
      header = NF
      next
    }
    NF != header {
      print "platforms.sh: the row " $1 " of " table " has " NF " fields, its header " header > "/dev/stderr"
      exit 2
    }
    {
      line = $column[field[1]]
      for (i = 2; i <= wanted; i++) line = line " " $column[field[i]]
      print line
    }' "$TEA_PLATFORMS_FILE"
}

tea_platform_field() {
  local values
  values=$(tea_platform_fields platform "$2") || return
  awk -v platform="$1" '$1 == platform {print $2; found = 1} END {exit !found}' <<<"$values"
}
