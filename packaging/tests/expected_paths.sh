# Sourced by the install and package tests: compares a list of files (one
# path per line on stdin, relative to the prefix) with installed_paths.txt.
#   check_paths COMPONENT LIBDIR    (COMPONENT: Runtime, Development or all)
# Prints every missing and every unexpected path; fails if there is one.
check_paths() {
  local component=$1 libdir=$2 table status=0
  table="$(dirname "${BASH_SOURCE[0]}")/installed_paths.txt"
  local -a patterns=()
  while read -r comp pattern; do
    case "$comp" in ''|'#'*) continue ;; esac
    [ "$component" = all ] || [ "$comp" = "$component" ] || continue
    [ "$comp" = Runtime ] && [ "${HAVE_PROGRAM:-1}" = 0 ] && continue
    patterns+=("${pattern//LIBDIR/$libdir}")
  done < "$table"
  local -a files=()
  mapfile -t files
  local f p hit
  for f in "${files[@]}"; do
    hit=0
    for p in "${patterns[@]}"; do
      # shellcheck disable=SC2053  # the table holds patterns
      [[ "$f" == $p ]] && { hit=1; break; }
    done
    [ $hit = 1 ] || { echo "unexpected: $f"; status=1; }
  done
  for p in "${patterns[@]}"; do
    hit=0
    for f in "${files[@]}"; do
      # shellcheck disable=SC2053
      [[ "$f" == $p ]] && { hit=1; break; }
    done
    [ $hit = 1 ] || { echo "missing: $p"; status=1; }
  done
  return $status
}
