#!/usr/bin/env bash
# Runs every benchmark program of a build (its bench_* files) and a timed hour of play of the bundled demo,
# then ends with four lines for tools to read:
#   cone_ns_per_ray: X       one 360-ray vision cone cast in the benchmark house, per ray (bench_vision_cone)
#   frame_ms_50_enemies: X   a whole frame of the heavy game scene (bench_game_frame BM_GameFrame)
#   allocs_per_frame: X      heap allocations of one such frame after the warm-up
#   hour_of_play_s: X        wall time of escape-sim playing the demo and 3600 s of game time after it
# and then with the figures of growth and of the kernel beside us (bench_scale, bench_game_frame's
# BM_GameFrameHouses and BM_GameFrameEnemies, bench_kernel_anchor): frame_ms_50_enemies_100_houses, the growth
# of the cone and of the frame per tenfold colliders (the root of the 100-house figure over the 1-house one),
# frame_ms_200_enemies, frame_ms_1000_enemies, load_ms_100k_colliders, memory_bytes_per_collider,
# kernel_ns_per_ray_single, kernel_ns_per_ray_packet8 and cone_vs_kernel (the cone's ns per ray over the
# kernel's best, both in the benchmark house, same fans, same core, same run).
# and three of navigation and movement (bench_navigation):
#   navmesh_build_ms_house: X      the navigation mesh of the benchmark house, built from its colliders
#   crowd_update_ms_50_agents: X   one crowd step of 50 agents walking between the house's rooms
#   controller_move_us: X          one character-controller move in the house
#
# Timings are the best of BENCH_REPETITIONS runs (default 5) of each benchmark: on a shared machine the
# fastest run is the one least disturbed by other work. Every program runs on one core (see below), as the
# targets are per core: a process that the scheduler moves between cores fills their caches again each time,
# which on a busy machine can double a frame. The JSON results stay in BUILD/bench-results/.
# Usage: scripts/run_bench.sh BUILD_DIR (a build configured with ESCAPE_BENCH=ON, e.g. build/release)
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
reps=${BENCH_REPETITIONS:-5}
results=$build/bench-results
mkdir -p "$results"

# The core to run on, when taskset is at hand: BENCH_CPU, or of the cores this script may use the one where a
# short cone cast runs fastest (on a machine shared with other work, the least disturbed one).
pin=()
if command -v taskset >/dev/null 2>&1; then
    cpu=${BENCH_CPU:-}
    if [ -z "$cpu" ] && [ -x "$build/bench_vision_cone" ]; then
        best=""
        for c in $(taskset -pc $$ 2>/dev/null | sed 's/.*: *//' | tr ',' '\n' |
                   awk -F- '{ last = NF > 1 ? $2 : $1; for (i = $1; i <= last; ++i) print i }' | head -n 64); do
            t=$(taskset -c "$c" "$build/bench_vision_cone" --benchmark_filter='BM_ConeCast$' \
                    --benchmark_min_time=0.05 --benchmark_format=csv 2>/dev/null | awk -F, '$1 == "\"BM_ConeCast\"" { print $3 }')
            [ -n "$t" ] || continue
            if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; cpu=$c; fi
        done
    fi
    if [ -n "$cpu" ] && taskset -c "$cpu" true 2>/dev/null; then pin=(taskset -c "$cpu"); fi
fi

shopt -s nullglob
programs=("$build"/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
    echo "$build: no benchmark programs (configure with -DESCAPE_BENCH=ON)" >&2
    exit 2
fi

status=0
for program in "${programs[@]}"; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "== $name"
    if ! "${pin[@]}" "$program" --benchmark_repetitions="$reps" --benchmark_display_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json; then
        echo "$name failed" >&2
        status=1
    fi
done

# The value of `key` in the runs (not the aggregates) of benchmark `bench` in a JSON file: the smallest
# ("min") or the largest ("max") over the repetitions; "n/a" when there is none. Google Benchmark writes
# one "key": value pair per line.
pick() {
    local file=$1 bench=$2 key=$3 how=$4
    [ -f "$file" ] || { echo "n/a"; return; }
    awk -v bench="$bench" -v key="$key" -v how="$how" '
        function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
        /"name":/ { name = value($0); iteration = 0; seen = "" }
        /"run_type": "iteration"/ { iteration = 1 }
        $0 ~ "\"" key "\":" { seen = value($0) }
        /^ *}/ {
            if (name == bench && iteration && seen != "") {
                v = seen + 0
                if (!found || (how == "min" && v < best) || (how == "max" && v > best)) best = v
                found = 1
            }
            seen = ""
        }
        END { if (found) printf "%.4g\n", best; else print "n/a" }
    ' "$file"
}

cone=$(pick "$results/bench_vision_cone.json" BM_ConeCast ns_per_ray min)
mesh=$(pick "$results/bench_vision_cone.json" BM_MeshRebuild mesh_us min)
frame_ms=$(pick "$results/bench_game_frame.json" BM_GameFrame real_time min)
allocs=$(pick "$results/bench_game_frame.json" BM_GameFrame allocs_per_frame max)
ads_idle=$(pick "$results/bench_game_frame.json" BM_AdsIdleFrame/ads:1 real_time min)
no_ads=$(pick "$results/bench_game_frame.json" BM_AdsIdleFrame/ads:0 real_time min)
registry=$(pick "$results/bench_touch_registry.json" BM_GetAxisVirtual real_time min)
navmesh=$(pick "$results/bench_navigation.json" BM_NavMeshBuildHouse real_time min)
navlevel=$(pick "$results/bench_navigation.json" BM_NavMeshBuildLevel/iterations:2 real_time min)
crowd=$(pick "$results/bench_navigation.json" BM_CrowdUpdate/50 real_time min)
controller=$(pick "$results/bench_navigation.json" BM_ControllerMove real_time min)

# Growth with the work (bench_scale, bench_game_frame) and the ray-tracing kernel beside us (bench_kernel_anchor).
scale=$results/bench_scale.json
frames=$results/bench_game_frame.json
anchor=$results/bench_kernel_anchor.json
# The figures of a series of benchmarks on one line: for each N, pick from the benchmark that the printf
# pattern BENCH names with N.
series() {
    local file=$1 bench=$2 key=$3 how=$4 n name
    shift 4
    for n in "$@"; do
        # shellcheck disable=SC2059 # the pattern is ours
        printf -v name "$bench" "$n"
        printf '%s ' "$(pick "$file" "$name" "$key" "$how")"
    done
}
read -r cone_1 cone_10 cone_100 < <(series "$scale" BM_ConeCastHouses/houses:%s ns_per_ray min 1 10 100)
read -r frame_1 frame_10 frame_100 < <(series "$frames" BM_GameFrameHouses/houses:%s real_time min 1 10 100)
read -r enemies_50 enemies_200 enemies_1000 < <(series "$frames" BM_GameFrameEnemies/enemies:%s real_time min 50 200 1000)
load_100k=$(pick "$scale" BM_LoadScene100k/iterations:1/manual_time real_time min)
load_read=$(pick "$scale" BM_LoadScene100k/iterations:1/manual_time read_ms min)
load_check=$(pick "$scale" BM_LoadScene100k/iterations:1/manual_time check_ms min)
load_build=$(pick "$scale" BM_LoadScene100k/iterations:1/manual_time build_ms min)
bytes=$(pick "$scale" BM_MemoryPerCollider/iterations:1 bytes_per_collider max)
read -r ours_1 ours_100 < <(series "$anchor" BM_Ours/houses:%s ns_per_ray min 1 100)
read -r single_1 single_100 < <(series "$anchor" BM_KernelSingle/houses:%s ns_per_ray min 1 100)
read -r packet_1 packet_100 < <(series "$anchor" BM_KernelPacket8/houses:%s ns_per_ray min 1 100)
read -r disagree_1 disagree_100 < <(series "$anchor" BM_Agreement/houses:%s/iterations:1 disagreements max 1 100)
read -r diff_1 diff_100 < <(series "$anchor" BM_Agreement/houses:%s/iterations:1 max_distance_diff_m max 1 100)
checked=$(pick "$anchor" BM_Agreement/houses:1/iterations:1 rays_checked max)
# a / b, or the root of a / b (growth per tenfold over a hundredfold), or n/a when a figure is missing.
ratio() { awk -v a="$1" -v b="$2" -v root="${3:-1}" 'BEGIN { if (a == "n/a" || b == "n/a" || b + 0 == 0) print "n/a"; else printf "%.3g\n", (a / b) ^ (1 / root) }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a") print b; else if (b == "n/a" || a + 0 < b + 0) print a; else print b }'; }
kernel_best=$(best "$single_1" "$packet_1")

# An hour of game time of the demo, headless: the best of two runs.
sim=$build/escape-sim
demo=$root/scenes/demo/demo.scenario.json
hour="n/a"
if [ -x "$sim" ] && [ -f "$demo" ]; then
    for run in 1 2; do
        start=$(date +%s%N)
        "${pin[@]}" "$sim" "$demo" --quiet --seconds 3600 > "$results/hour_of_play.txt" 2>&1
        code=$?
        end=$(date +%s%N)
        seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
        echo "hour of play, run $run: ${seconds}s ($(tail -n 1 "$results/hour_of_play.txt"))"
        if [ $code -ne 0 ]; then
            echo "escape-sim exited with $code on $demo" >&2
            status=1
        fi
        if [ "$hour" = "n/a" ] || awk -v a="$seconds" -v b="$hour" 'BEGIN { exit !(a < b) }'; then hour=$seconds; fi
    done
else
    echo "no escape-sim in $build or no demo at $demo: hour of play not measured" >&2
fi

echo
echo "machine: $(nproc) cores; best of $reps repetitions per benchmark${pin:+, on core ${pin[2]}}"
echo "mesh rebuild (361 vertices): ${mesh} us"
echo "ads per frame while idle: ${ads_idle} us with the ads against ${no_ads} us without"
echo "registry read (GetAxis of a virtual axis): ${registry} ns"
echo "cone cast by level (ns per ray): $cone_1 with 1 house, $cone_10 with 10, $cone_100 with 100"
echo "heavy frame by level (ms, 50 enemies): $frame_1 with 1 house, $frame_10 with 10, $frame_100 with 100"
echo "heavy frame by enemies (ms, 100 houses): $enemies_50 with 50, $enemies_200 with 200, $enemies_1000 with 1000"
echo "load of 100,000 colliders (ms): read $load_read, check $load_check, build and first frame $load_build"
echo "kernel beside the cone (ns per ray, 100 houses): ours $ours_100, single $single_100, packet8 $packet_100"
echo "kernel agreement: $disagree_1 and $disagree_100 of $checked rays differ (1 and 100 houses); largest distance difference $diff_1 m and $diff_100 m"
echo "navigation mesh of the 100-house level: ${navlevel} ms"
echo "cone_ns_per_ray: $cone"
echo "frame_ms_50_enemies: $frame_ms"
echo "allocs_per_frame: $allocs"
echo "hour_of_play_s: $hour"
echo "frame_ms_50_enemies_100_houses: $frame_100"
echo "cone_growth_per_tenfold_colliders: $(ratio "$cone_100" "$cone_1" 2)"
echo "frame_growth_per_tenfold_colliders: $(ratio "$frame_100" "$frame_1" 2)"
echo "frame_ms_200_enemies: $enemies_200"
echo "frame_ms_1000_enemies: $enemies_1000"
echo "enemies_cost_ratio_1000_to_50: $(ratio "$enemies_1000" "$enemies_50")"
echo "load_ms_100k_colliders: $load_100k"
echo "memory_bytes_per_collider: $bytes"
echo "kernel_ns_per_ray_single: $single_1"
echo "kernel_ns_per_ray_packet8: $packet_1"
echo "cone_vs_kernel: $(ratio "$ours_1" "$kernel_best")"
echo "navmesh_build_ms_house: $navmesh"
echo "crowd_update_ms_50_agents: $crowd"
echo "controller_move_us: $controller"
exit $status
