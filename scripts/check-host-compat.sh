#!/usr/bin/env bash
# Our builds in real Linux hosts: the LV2 renders Warmth through lv2file, set by a preset; the
# VST3 passes Ardour 7's out-of-process VST3 scanner; and headless Ardour 7 sessions render
# Warmth through the VST3 and the LV2, and host our test VST3 inside the LV2, each exporting its
# master bus and closing. A check whose tool is not installed is skipped with a message; exit 77
# when every check was skipped.
#
#   scripts/check-host-compat.sh [build folder] [configuration, Release unless given]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$here/build}" && pwd)"
# JUCE keeps each configuration's plug-ins apart; a sanitizer build is RelWithDebInfo.
config="${2:-Release}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$here/scripts/lib/ardour-sessions.sh"

ran=0
failed=0

if command -v lv2file > /dev/null && command -v sox > /dev/null; then
    ran=1
    write_lv2_preset check-warmth "$warmth_state"
    # The plug-in applies a restored state on its message thread while lv2file already renders,
    # so the render is long and only its end is measured.
    sox -q -n -r 48000 -c 2 -b 24 "$scratch/in.wav" synth 30 sine 1000 gain -6
    if LV2_PATH="$artefacts/LV2:$scratch/presets" in_host lv2file -b 512 -P check-warmth \
        -i "$scratch/in.wav" -o "$scratch/out.wav" "$plugin_uri" > "$scratch/lv2file.log" 2>&1; then
        in_rms=$(sox "$scratch/in.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        out_rms=$(sox "$scratch/out.wav" -n trim 28 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        tanh_rms=$(tanh_rms "$in_rms" "$drive_db")
        if levels_match "$out_rms" "$tanh_rms"; then
            echo "lv2file: the LV2 rendered Warmth +$drive_db dB at the curve's level (RMS in $in_rms, out $out_rms, tanh $tanh_rms)"
        else
            echo "lv2file: the LV2 did not render Warmth +$drive_db dB (RMS in $in_rms, out $out_rms, tanh $tanh_rms)" >&2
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

mkdir -p "$ardour_home"

ardour_dir="$(ls -d /usr/lib/ardour*/ 2>/dev/null | head -n 1)"
# With AddressSanitizer's runtime preloaded, Ardour's own programs never exit: a library of
# theirs (p11-kit) waits at exit on a locale lock, whatever plug-in was loaded (Debian's
# ZamCompX2 as well). Sanitized builds are checked in lv2file only.
if [ -n "${CINDERHOLD_HOST_PRELOAD:-}" ]; then
    echo "ardour: skipped in a sanitized build (Ardour hangs at exit with the sanitizer's runtime preloaded)"
    ardour_dir=""
fi
if [ -n "$ardour_dir" ] && [ -x "${ardour_dir}ardour-vst3-scanner" ]; then
    ran=1
    if HOME="$ardour_home" LD_LIBRARY_PATH="$ardour_dir" in_host "${ardour_dir}ardour-vst3-scanner" -f "$artefacts/VST3/Cinderhold.vst3" > "$scratch/ardour.log" 2>&1 \
        && grep -q "Found Plugin: Cinderhold" "$scratch/ardour.log"; then
        echo "ardour-vst3-scanner: the VST3 passes"
    else
        echo "ardour-vst3-scanner: the VST3 did not pass:" >&2
        cat "$scratch/ardour.log" >&2
        failed=1
    fi
elif [ -z "${CINDERHOLD_HOST_PRELOAD:-}" ]; then
    echo "ardour-vst3-scanner: skipped (apt-get install ardour)"
fi

# Runs a session (name, what it shows, the level it must export, then the script's arguments)
# and checks that Ardour exported that level and closed cleanly. Nothing is run again: a crash,
# a hang or a failure of the host with our plug-in in it is a failure of the check.
check_session() {
    local name="$1" what="$2" expected="$3"
    shift 3
    ardour_session "$name" "$@"
    if [ -n "$session_rms" ]; then
        if levels_match "$session_rms" "$expected"; then
            echo "ardour7-lua: $what (RMS $session_rms, expected $expected)"
        else
            echo "ardour7-lua: $what FAILED: RMS $session_rms, expected $expected" >&2
            failed=1
        fi
    fi
    local stage
    stage=$([ $session_exported -eq 1 ] && echo "after the session exported" || echo "before the session exported")
    case "$session_outcome" in
        closed) return 0 ;;
        crashed) echo "ardour7-lua, $name: Ardour CRASHED $stage (signal $session_signal):" >&2 ;;
        hung) echo "ardour7-lua, $name: Ardour HUNG $stage: no exit within ${ardour_session_timeout} s:" >&2 ;;
        failed) echo "ardour7-lua, $name: the session failed $stage:" >&2 ;;
    esac
    session_log_tail "$name" 20 >&2
    failed=1
}

if [ -n "${CINDERHOLD_HOST_PRELOAD:-}" ]; then
    :
elif command -v ardour7-lua > /dev/null && command -v sox > /dev/null; then
    ran=1
    prepare_ardour_home
    # Debian 12's Ardour 7.3, on a processor with AVX-512F, corrupts its own heap in about one
    # session in five whatever the session holds (no plug-in at all included), and aborts
    # around the export: its routine that adds one buffer into another writes past the end. A
    # correct routine stands in for it, so that a crash here is one our plug-in caused.
    # scripts/count-ardour-crashes.sh measures both ways.
    host_preload="$plain_mix_library"
    if [ ! -f "$host_preload" ]; then
        echo "ardour7-lua: $host_preload is not built" >&2
        failed=1
    fi
    warmth_rms=$(tanh_rms "$sine_rms" "$drive_db")
    check_session vst3 "the VST3 rendered Warmth +$drive_db dB" "$warmth_rms" "${vst3_warmth_args[@]}"
    check_session lv2 "the LV2 rendered Warmth +$drive_db dB" "$warmth_rms" "${lv2_warmth_args[@]}"
    # The LV2 hosting our test VST3 at half gain; everything else at its defaults, fully wet.
    if [ ! -d "$test_gain" ]; then
        echo "ardour7-lua: the test VST3 is not built: $test_gain" >&2
        failed=1
    else
        check_session hosting "the LV2 hosted the test VST3 at half gain" "$(awk -v r="$sine_rms" 'BEGIN { print r / 2 }')" \
            "${lv2_hosting_args[@]}"
    fi
else
    echo "ardour7-lua: skipped (apt-get install ardour)"
fi

[ $failed -eq 0 ] || exit 1
[ $ran -eq 1 ] || exit 77
exit 0
