# Sourced by the install and package tests: compares a list of files (one
# path per line on stdin, relative to the prefix) with installed_paths.txt.
#   check_paths COMPONENT LIBDIR [package]
# COMPONENT: Runtime, Development or all; "package" for a package's files,
# which include the table's package-only ones.
# Prints every missing and every unexpected path; fails if there is one.
# HAVE_PROGRAM=0 leaves out the program's files (a build without the window).
paths_table="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/installed_paths.txt"

check_paths() {
  local component=$1 libdir=$2 kind=${3:-install} status=0 comp pattern only f p
  local -a patterns=() files=()
  while read -r comp pattern only; do
    case "$comp" in ''|'#'*) continue ;; esac
    [ -z "$only" ] || [ "$only" = "$kind" ] || continue
    [ "$component" = all ] || [ "$comp" = "$component" ] || continue
    [ "$comp" = Runtime ] && [ "${HAVE_PROGRAM:-1}" = 0 ] && continue
    patterns+=("${pattern//LIBDIR/$libdir}")
  done < "$paths_table"
  mapfile -t files
  for f in "${files[@]}"; do
    any_match "$f" "${patterns[@]}" || { echo "unexpected: $f"; status=1; }
  done
  for p in "${patterns[@]}"; do
    any_match_pattern "$p" "${files[@]}" || { echo "missing: $p"; status=1; }
  done
  return $status
}

# any_match PATH PATTERN...: the path matches one of the patterns.
any_match() {
  local path=$1 p
  shift
  # shellcheck disable=SC2053  # the table holds patterns
  for p; do [[ "$path" == $p ]] && return 0; done
  return 1
}

# any_match_pattern PATTERN PATH...: one of the paths matches the pattern.
any_match_pattern() {
  local pattern=$1 f
  shift
  # shellcheck disable=SC2053
  for f; do [[ "$f" == $pattern ]] && return 0; done
  return 1
}
