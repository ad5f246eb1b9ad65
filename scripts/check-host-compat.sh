#!/usr/bin/env bash
# Our builds in real Linux hosts: the LV2 renders through lv2file at its defaults, and the VST3
# passes Ardour 7's out-of-process VST3 scanner. A check whose tool is not installed is skipped
# with a message; exit 77 when every check was skipped.
#
#   scripts/check-host-compat.sh [build folder]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
artefacts="$build_dir/source/Cinderhold_artefacts/Release"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

ran=0
failed=0

if command -v lv2file > /dev/null && command -v sox > /dev/null; then
    ran=1
    sox -q -n -r 48000 -c 2 -b 24 "$scratch/in.wav" synth 2 sine 1000 gain -6
    if LV2_PATH="$artefacts/LV2" lv2file -i "$scratch/in.wav" -o "$scratch/out.wav" https://brantel.example/plugins/cinderhold > "$scratch/lv2file.log" 2>&1; then
        # At its defaults (dry/wet 0.5, nothing driven) the level comes through within a dB.
        in_rms=$(sox "$scratch/in.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        out_rms=$(sox "$scratch/out.wav" -n trim 0.5 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        if awk -v a="$in_rms" -v b="$out_rms" 'BEGIN { r = b / a; exit !(r > 0.89 && r < 1.12) }'; then
            echo "lv2file: rendered through the LV2 (RMS in $in_rms, out $out_rms)"
        else
            echo "lv2file: the LV2 rendered the wrong level (RMS in $in_rms, out $out_rms)" >&2
            failed=1
        fi
    else
        echo "lv2file: the LV2 failed to render:" >&2
        cat "$scratch/lv2file.log" >&2
        failed=1
    fi
else
    echo "lv2file: skipped (apt-get install lv2file sox)"
fi

ardour_dir="$(ls -d /usr/lib/ardour*/ 2>/dev/null | head -n 1)"
if [ -n "$ardour_dir" ] && [ -x "${ardour_dir}ardour-vst3-scanner" ]; then
    ran=1
    if HOME="$scratch" LD_LIBRARY_PATH="$ardour_dir" "${ardour_dir}ardour-vst3-scanner" -f "$artefacts/VST3/Cinderhold.vst3" > "$scratch/ardour.log" 2>&1 \
        && grep -q "Found Plugin: Cinderhold" "$scratch/ardour.log"; then
        echo "ardour-vst3-scanner: the VST3 passes"
    else
        echo "ardour-vst3-scanner: the VST3 did not pass:" >&2
        cat "$scratch/ardour.log" >&2
        failed=1
    fi
else
    echo "ardour-vst3-scanner: skipped (apt-get install ardour)"
fi

[ $failed -eq 0 ] || exit 1
[ $ran -eq 1 ] || exit 77
exit 0
