#!/usr/bin/env bash
# Prints what an open editor costs: cinderhold-editor-harness runs under a private X server, a
# test signal playing through the processor in real time, and after a few seconds to settle the
# CPU time of each of its threads and of the X server is read from /proc over a window of
# seconds, as a share of one core.
#
# Usage: scripts/editor-cpu.sh [options] [-- harness options]
#   --seconds N     the measuring window (default 20)
#   --size WxH      the editor's size (default 1500x780)
#   --silence       no signal at all (the harness's --sine 0 --noise-level -100)
#   --bare          an empty window instead of the editor (the harness's --bare): what JUCE's
#                   window and the processor cost on their own
#   --build DIR     the build folder (default: build)
# Without harness options the signal is a 440 Hz sine at -12 dB with noise at -30 dB through
# Warmth +12 dB.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/lib/private-xvfb.sh"

seconds=20
settle=3
size=1500x780
silence=0
bare=0
build_dir="$here/build"
harness_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --size) size="$2"; shift 2 ;;
        --silence) silence=1; shift ;;
        --bare) bare=1; shift ;;
        --build) build_dir="$2"; shift 2 ;;
        --) shift; harness_args=("$@"); break ;;
        *) echo "editor-cpu: unknown option $1" >&2; exit 2 ;;
    esac
done

harness="$build_dir/tools/cinderhold-editor-harness"
if [ ! -x "$harness" ]; then
    echo "editor-cpu: $harness is not built (build the tools first)" >&2
    exit 1
fi
if [ ${#harness_args[@]} -eq 0 ]; then
    harness_args=(--sine 440 --set saturation_type=Warmth --set warmth_saturator=12 --set harmonic_onOff=1)
fi
if [ "$silence" = 1 ]; then
    harness_args+=(--sine 0 --noise-level -100)
fi
if [ "$bare" = 1 ]; then
    harness_args+=(--bare)
fi

scratch="$(mktemp -d)"
xvfb_pid=""
harness_pid=""
cleanup() {
    [ -n "$harness_pid" ] && kill "$harness_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

start_private_xvfb 1920x1080x24 || { echo "editor-cpu: could not start Xvfb" >&2; exit 1; }

# A scratch home, so no settings of the user's change what is drawn.
HOME="$scratch" "$harness" --size "$size" "${harness_args[@]}" > "$scratch/harness.log" 2>&1 &
harness_pid=$!
sleep "$settle"
if ! kill -0 "$harness_pid" 2>/dev/null; then
    echo "editor-cpu: the harness stopped: $(cat "$scratch/harness.log")" >&2
    exit 1
fi

# "tid name ticks" for every thread of a process; the name may hold spaces, so it is read
# between the parentheses of the stat line.
snapshot() {
    local pid="$1" stat tid name rest
    for stat in /proc/"$pid"/task/*/stat; do
        tid="${stat%/stat}"
        tid="${tid##*/}"
        IFS= read -r line < "$stat" 2>/dev/null || continue
        name="${line#*(}"
        name="${name%)*}"
        rest="${line##*) }"
        # After the name: state is field 3, utime 14, stime 15 of the whole line.
        awk -v tid="$tid" -v name="$name" '{ printf "%s\t%s\t%d\n", tid, name, $12 + $13 }' <<< "$rest"
    done
}

snapshot "$harness_pid" > "$scratch/before"
snapshot "$xvfb_pid" > "$scratch/xbefore"
start_ns=$(date +%s%N)
sleep "$seconds"
snapshot "$harness_pid" > "$scratch/after"
snapshot "$xvfb_pid" > "$scratch/xafter"
end_ns=$(date +%s%N)

ticks_per_second=$(getconf CLK_TCK)
report() {
    awk -F '\t' -v hz="$ticks_per_second" -v ns="$((end_ns - start_ns))" -v main="$3" -v label="$4" '
        NR == FNR { before[$1] = $3; next }
        {
            share = 100 * ($3 - before[$1]) / hz / (ns / 1e9)
            name = ($1 == main) ? "message thread" : $2
            sums[name] += share
            total += share
        }
        END {
            for (n in sums) if (sums[n] >= 0.05) printf "  %-32s %6.1f %%\n", n, sums[n]
            printf "  %-32s %6.1f %%\n", label, total
        }' "$1" "$2"
}

echo "editor-cpu: $size, $seconds s, harness ${harness_args[*]}"
echo "harness threads (share of one core):"
report "$scratch/before" "$scratch/after" "$harness_pid" "whole harness" | sort -t '%' -k1,1 -s
audio_line=$(report "$scratch/before" "$scratch/after" "$harness_pid" "whole harness" | grep "Harness Audio" || true)
whole_line=$(report "$scratch/before" "$scratch/after" "$harness_pid" "whole harness" | grep "whole harness")
awk -v a="$audio_line" -v w="$whole_line" 'BEGIN {
    n = split(a, x, " "); audio = (n > 0) ? x[n - 1] : 0
    m = split(w, y, " "); whole = y[m - 1]
    printf "  %-32s %6.1f %%\n", "all but the audio thread", whole - audio }'
echo "X server:"
report "$scratch/xbefore" "$scratch/xafter" "$xvfb_pid" "Xvfb"  | grep Xvfb
