#!/usr/bin/env bash
# Plays every scenario (and the bundled demo) with two escape-sim commands, typically the x86-64 build and the
# arm64 build under qemu, and compares what they print (every log line with its frame and times, every check),
# their per-frame traces and their end pictures (SVG, which holds every coordinate drawn, the cones' meshes
# included) byte for byte. Results must not depend on the processor. The pictures' glyph outlines are left
# out of the comparison: the font library draws them, and its arm64 build rounds some control points
# differently (where the labels are placed is still compared). Prints one line per scenario and
# "N same, M different"; exits non-zero when any differs.
# --distribution-nav: side B links the distribution's arm64 Recast/Detour, compiled with fused multiply-add,
# which places agents a rounding apart; a scenario whose log and checks agree and whose trace and picture
# differ only in their numbers (the same records, objects and shapes) is then reported and not counted as
# different. (make arm64-test passes it only when the library's source could not be had.)
# Usage: scripts/compare_arch.sh [--distribution-nav] "SIM_A [ARGS]" "SIM_B [ARGS]"   (command lines, split at spaces)
set -u
tolerate_nav=0
if [ "${1:-}" = --distribution-nav ]; then
    tolerate_nav=1
    shift
fi
if [ $# -ne 2 ]; then
    echo "usage: $0 [--distribution-nav] 'escape-sim command A' 'escape-sim command B'" >&2
    exit 2
fi
read -r -a sim_a <<< "$1"
read -r -a sim_b <<< "$2"
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The scale scenario is left out: its trace of 11,000 colliders takes minutes even natively (it is played on
# both architectures by run_scenarios.sh all the same).
same=0
different=0
tolerated=0
play() {  # play SIDE SCENARIO...: output, trace and picture of one side
    local side=$1
    shift
    local -n cmd=sim_$side
    rm -f "$work/$side.jsonl" "$work/$side.svg"
    "${cmd[@]}" "$@" --trace "$work/$side.jsonl" --picture "$work/$side.svg" > "$work/$side.out" 2>&1
    echo "exit $?" >> "$work/$side.out"
    if [ -e "$work/$side.svg" ]; then
        sed -i '/^<symbol .*id="glyph/,/^<\/symbol>/d' "$work/$side.svg"
    fi
}
numbers_only() {  # numbers_only PART...: the two sides' files of these parts differ in their numbers alone
    local part
    for part in "$@"; do
        cmp -s <(sed -E 's/-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?/N/g' "$work/a.$part") \
               <(sed -E 's/-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?/N/g' "$work/b.$part") || return 1
    done
}
while IFS= read -r -d '' scenario; do
    rel=${scenario#"$root"/}
    play a "$scenario"
    play b "$scenario"
    bad=""
    for part in out jsonl svg; do
        # Neither side writes a trace or a picture for bad input.
        [ ! -e "$work/a.$part" ] && [ ! -e "$work/b.$part" ] && continue
        cmp -s "$work/a.$part" "$work/b.$part" || bad="$bad $part"
    done
    if [ -z "$bad" ]; then
        same=$((same + 1))
        echo "same       $rel"
    elif [ $tolerate_nav = 1 ] && [ "${bad# out}" = "$bad" ] && numbers_only $bad; then
        tolerated=$((tolerated + 1))
        echo "same log   $rel (differs in:$bad; distribution's navigation library)"
    else
        different=$((different + 1))
        echo "DIFFERENT  $rel (in:$bad)"
        for part in $bad; do
            # The first lines that differ (long picture lines cut short).
            diff "$work/a.$part" "$work/b.$part" | head -n 8 | cut -c 1-200 | sed "s/^/      $part: /"
        done
    fi
done < <( { printf '%s\0' "$root/scenes/demo/demo.scenario.json"; find "$root/tests/scenarios" -name '*.scenario.json' -not -path "$root/tests/scenarios/scale/*" -print0 | LC_ALL=C sort -z; } )

if [ $tolerated -gt 0 ]; then
    echo "WARNING: $tolerated with the same log but another trace or picture (--distribution-nav)"
fi
echo "$same same, $different different"
[ $different -eq 0 ]
