#!/usr/bin/env bash
# Prints the CPU time (user + system) that cinderhold-render spends per second of audio, over
# 60 s of 48 kHz stereo noise, at the default settings and at the heavy ones. A render of a
# 0.1 s file is subtracted from each figure, which removes start-up (JUCE, the plug-in state,
# the file formats); reading and writing the WAV files stays in, a small share.
#
# Usage: scripts/render-cpu.sh [build-dir]   (default: build)
# Each figure is the smallest of three runs: the machine may be shared, and other load only
# ever adds time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
render="$build_dir/tools/cinderhold-render"
seconds=60
short_seconds=0.1
runs=3

heavy=(--set saturation_type=Warmth --set warmth_saturator=12 --set auto_gain_onOff=1
       --set harmonic_onOff=1 --set dsp_band_0eq_band_type=Bell --set dsp_band_0eq_band_gain=6
       --set dry_wet=1)

if [ ! -x "$render" ]; then
    echo "render-cpu: $render is not built (build the tools first)" >&2
    exit 1
fi
if ! command -v sox > /dev/null; then
    echo "render-cpu: sox is not installed (scripts/install-deps.sh)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

noise() { sox -q -n -r 48000 -c 2 -b 32 -e floating-point "$1" synth "$2" whitenoise vol 0.5; }
noise "$work/long.wav" "$seconds"
noise "$work/short.wav" "$short_seconds"

# CPU seconds of one render, from bash's own timer (user + system of the child).
cpu_of_one_run() {
    local input="$1"
    shift
    local TIMEFORMAT='%3U %3S'
    local t
    t="$({ time "$render" "$input" "$work/out.wav" --block-size 512 "$@" > /dev/null 2> "$work/err"; } 2>&1)" || {
        echo "render-cpu: cinderhold-render failed: $(cat "$work/err")" >&2
        exit 1
    }
    awk '{ printf "%.3f\n", $1 + $2 }' <<< "$t"
}

best_of_runs() {
    local best=""
    for _ in $(seq "$runs"); do
        local t
        t="$(cpu_of_one_run "$@")"
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best="$t"
        fi
    done
    echo "$best"
}

report() {
    local name="$1"
    shift
    local long short
    long="$(best_of_runs "$work/long.wav" "$@")"
    short="$(best_of_runs "$work/short.wav" "$@")"
    awk -v name="$name" -v long="$long" -v short="$short" -v s="$seconds" -v ss="$short_seconds" 'BEGIN {
        net = (long - short) / (s - ss)
        printf "%-9s %.4f CPU s per s of audio (60 s render %.3f s, start-up %.3f s)\n", name, net, long, short
    }'
}

echo "cinderhold-render, 48 kHz stereo noise, 512-sample blocks, best of $runs runs"
report defaults
report heavy "${heavy[@]}"
echo "goal at heavy settings: 0.0023"
