#!/usr/bin/env bash
# Fails when a C++ file is not as the formatter (.clang-format, Debian's clang-format) would write it.
#   scripts/check_format.sh [FILE...]     the given files (those not ending in .cpp or .h are skipped)
#   scripts/check_format.sh               every tracked .cpp and .h file
#   scripts/check_format.sh --since REV   the .cpp and .h files changed since REV's merge base with HEAD
# Prints the formatter's findings and exits 1 when there are any, 2 on a usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check_format: $format not found (apt-get install clang-format)" >&2; exit 2; }

files=()
if [ $# -eq 0 ]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
elif [ "$1" = --since ]; then
  [ $# -eq 2 ] || { echo "usage: check_format.sh --since REV" >&2; exit 2; }
  base=$(git merge-base "$2" HEAD)
  mapfile -d '' files < <(git diff -z --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
else
  for f in "$@"; do
    case $f in *.cpp | *.h) files+=("$f") ;; esac
  done
fi
[ ${#files[@]} -gt 0 ] || exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 "$format" --style=file --dry-run -Werror; then
  echo "check_format: unformatted C++ above; run: $format -i --style=file FILE..." >&2
  exit 1
fi
