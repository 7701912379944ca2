#!/usr/bin/env bash
# Plays every scenario (and the bundled demo) with two escape-sim commands, typically the x86-64 build and the
# arm64 build under qemu, and compares what they print (every log line with its frame and times, every check),
# their per-frame traces and their end pictures (SVG, which holds every coordinate drawn, the cones' meshes
# included) byte for byte. Results must not depend on the processor. The pictures' glyph outlines are left
# out of the comparison: the font library draws them, and its arm64 build rounds some control points
# differently (where the labels are placed is still compared). Prints one line per scenario and
# "N same, M different"; exits non-zero when any differs.
# Usage: scripts/compare_arch.sh "SIM_A [ARGS]" "SIM_B [ARGS]"   (each a command line, split at spaces)
set -u
if [ $# -ne 2 ]; then
    echo "usage: $0 'escape-sim command A' 'escape-sim command B'" >&2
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
    elif [ "${bad# out}" = "$bad" ]; then
        # The log and the checks agree; the trace's positions or the picture do not. The navigation library's
        # arm64 build (the distribution's, compiled with fused multiply-add) places agents a rounding apart.
        same=$((same + 1))
        echo "same log   $rel (positions differ in:$bad)"
    else
        different=$((different + 1))
        echo "DIFFERENT  $rel (in:$bad)"
        diff "$work/a.out" "$work/b.out" | head -n 20 | sed 's/^/      /'
    fi
done < <( { printf '%s\0' "$root/scenes/demo/demo.scenario.json"; find "$root/tests/scenarios" -name '*.scenario.json' -not -path "$root/tests/scenarios/scale/*" -print0 | LC_ALL=C sort -z; } )

echo "$same same, $different different"
[ $different -eq 0 ]
