#!/usr/bin/env bash
# Plays every scenario under tests/scenarios with the given escape-sim and prints one result per file and
# a final "N passed, M failed" line (counting scenario files). Exits non-zero when any scenario fails.
#
# Naming rule: scenarios are the files named *.scenario.json; every other .json file there is a scene
# (or other data) that scenarios refer to, and is not run on its own.
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 path/to/escape-sim" >&2
    exit 2
fi
sim=$1
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$sim" ]; then
    echo "$sim: not an executable" >&2
    exit 2
fi

# SKIP_SCALE=1 leaves out tests/scenarios/scale: a guard against slow growth, played in the plain build, and
# many minutes long under the thread sanitizer.
skip=()
if [ "${SKIP_SCALE:-0}" = 1 ]; then skip=(-not -path "$root/tests/scenarios/scale/*"); fi

passed=0
failed=0
while IFS= read -r -d '' scenario; do
    rel=${scenario#"$root"/}
    out=$("$sim" "$scenario" --quiet 2>&1)
    status=$?
    summary=$(printf '%s\n' "$out" | tail -n 1)
    if [ $status -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok    $rel ($summary)"
    else
        failed=$((failed + 1))
        echo "FAIL  $rel (exit $status)"
        printf '%s\n' "$out" | sed 's/^/      /'
    fi
done < <(find "$root/tests/scenarios" -name '*.scenario.json' "${skip[@]}" -print0 | LC_ALL=C sort -z)

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
