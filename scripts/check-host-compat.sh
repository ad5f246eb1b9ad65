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
artefacts="$build_dir/source/Cinderhold_artefacts/$config"
plugin_uri="https://brantel.example/plugins/cinderhold"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# An Ardour session that does not close within this many seconds counts as hung.
ardour_session_timeout=90

ran=0
failed=0

# JUCE's LV2 wrapper keeps the plug-in's state block under its "StateString" key in JUCE's own
# base64: the byte count, a dot, then six bits a character, least significant first, from its
# own alphabet. Encodes stdin.
juce_base64() {
    perl -e 'local $/; my $d = <STDIN>;
             my @alphabet = split //, ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
             my $bits = unpack("b*", $d); my $n = int(length($d) * 8 / 6) + 3;
             $bits .= "0" x ($n * 6 - length $bits);
             print length($d), ".";
             for my $i (0 .. $n - 1) { my $v = 0; $v |= substr($bits, $i * 6 + $_, 1) << $_ for 0 .. 5; print $alphabet[$v]; }'
}

# An LV2 preset of the plug-in, under the given label, that holds the given state block; the
# bundles go into $scratch/presets, which the LV2 hosts here search.
write_lv2_preset() {
    local label="$1" state="$2"
    mkdir -p "$scratch/presets/$label.lv2"
    cat > "$scratch/presets/$label.lv2/manifest.ttl" << TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<urn:brantel:cinderhold:$label>
    a pset:Preset ;
    lv2:appliesTo <$plugin_uri> ;
    rdfs:label "$label" ;
    state:state [
        <$plugin_uri:StateString> "$(printf '%s' "$state" | juce_base64)"
    ] .
TTL
}

# The RMS level of a sine of the given RMS level through Warmth at the given drive: the curve is
# tanh(g x).
tanh_rms() {
    awk -v r="$1" -v db="$2" 'BEGIN {
        a = r * sqrt(2); g = 10 ^ (db / 20); n = 100000; s = 0
        for (i = 0; i < n; ++i) { x = 2 * g * a * sin(6.283185307179586 * i / n); y = (exp(x) - 1) / (exp(x) + 1); s += y * y }
        print sqrt(s / n) }'
}

# Runs another maker's host. Hosts are not built with our sanitizer, so a sanitized build's
# plug-ins get its runtime preloaded there (the tests say which); the host's own leaks are not
# ours to report.
in_host() {
    if [ -n "${CINDERHOLD_HOST_PRELOAD:-}" ]; then
        LD_PRELOAD="$CINDERHOLD_HOST_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$@"
    else
        "$@"
    fi
}

# Whether two levels are within 0.1 dB of each other.
levels_match() {
    awk -v a="$1" -v b="$2" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(d > -0.1 && d < 0.1) }'
}

# Warmth at +12 dB, fully wet, no automatic trim: the output is tanh(4 x) of the input, and for a
# sine of known amplitude its level is known. The dry path and an unsaturated wet path give the
# input's level; a plain +12 dB gain would give 5 dB more than tanh does.
drive_db=12
warmth_state="[\"0.0.55\",[],[\"harmonic_onOff\",true,\"saturation_type\",1,\"warmth_saturator\",$drive_db,\"dry_wet\",1.0]]"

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

# Ardour's scanner leaves what it found in its cache under this home, where the sessions below
# find the VST3; Cinderhold's own files (its known-plug-in list) go there too.
ardour_home="$scratch/ardour-home"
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

# Runs ardour-session.lua for one session: $1 names it, $2 numbers the attempt, the rest are the
# script's arguments after its two folders. Once it exported, session_rms holds the exported
# level over the last two of its eight seconds. Returns 0 when it also closed, 1 when it
# exported nothing, 2 when it exported but then hung or failed closing, 3 when Ardour crashed
# (before the export or closing after it); a failure is printed.
ardour_session() {
    local name="$1" attempt="$2"
    shift 2
    local log="$scratch/ardour-$name-$attempt.log" exported="$scratch/export-$name-$attempt"
    session_rms=""
    HOME="$ardour_home" LV2_PATH="$artefacts/LV2:$scratch/presets" VST3_PATH="$artefacts/VST3" \
        in_host timeout -k 10 "$ardour_session_timeout" ardour7-lua "$here/scripts/host-compat/ardour-session.lua" \
        "$scratch/session-$name-$attempt" "$exported" "$@" > "$log" 2>&1
    local status=$?
    if ! grep -q "^exported" "$log"; then
        if [ $status -gt 128 ] && [ $status -ne 137 ]; then
            echo "ardour7-lua, $name: Ardour crashed before the session exported (signal $((status - 128))):"
            grep -v "Ignored format" "$log" | tail -n 3
            return 3
        fi
        echo "ardour7-lua, $name: the session did not export:" >&2
        grep -v "Ignored format" "$log" >&2
        return 1
    fi
    session_rms=$(sox "$exported/check.wav" -n trim 6 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        echo "ardour7-lua, $name: the session exported (RMS $session_rms) but Ardour HUNG closing it: no exit within ${ardour_session_timeout} s" >&2
        return 2
    fi
    if [ $status -gt 128 ]; then
        echo "ardour7-lua, $name: the session exported (RMS $session_rms) but Ardour crashed closing it (signal $((status - 128))):"
        grep -v "Ignored format" "$log" | tail -n 3
        return 3
    fi
    if [ $status -ne 0 ] || ! grep -q "^closed" "$log"; then
        echo "ardour7-lua, $name: the session exported (RMS $session_rms) but Ardour failed closing it (exit $status):" >&2
        grep -v "Ignored format" "$log" >&2
        return 2
    fi
}

# Debian's Ardour 7 now and then aborts on a corrupted heap just after an export, while closing
# the session, whatever plug-in it holds: Calf's Saturator in our place does it too (one session
# in nine), and valgrind finds nothing of ours. Less often (about one session in twenty, seen
# with the code before the latest changes as well as after) it aborts the same way, or faults,
# before the export. A session that crashed is run again, up to this many times in all; it must
# export the right level and close cleanly once. A hang, an export missing without a crash or a
# wrong level fails at once.
ardour_session_attempts=5

# Runs a session (name, what it shows, the level it must export, then the script's arguments)
# and checks its level, also when it exported but did not close.
check_session() {
    local name="$1" what="$2" expected="$3"
    shift 3
    local attempt result
    for attempt in $(seq 1 "$ardour_session_attempts"); do
        ardour_session "$name" "$attempt" "$@"
        result=$?
        [ $result -eq 1 ] || [ -z "$session_rms" ] || expect_session_level "$what" "$expected"
        [ $result -eq 3 ] || break
    done
    if [ $result -eq 3 ]; then
        echo "ardour7-lua, $name: Ardour crashed in all $ardour_session_attempts attempts" >&2
    fi
    [ $result -eq 0 ] || failed=1
}

# Whether the level the session exported is the expected one; says so either way.
expect_session_level() {
    local what="$1" expected="$2"
    if levels_match "$session_rms" "$expected"; then
        echo "ardour7-lua: $what (RMS $session_rms, expected $expected)"
    else
        echo "ardour7-lua: $what FAILED: RMS $session_rms, expected $expected" >&2
        failed=1
    fi
}

if [ -n "${CINDERHOLD_HOST_PRELOAD:-}" ]; then
    :
elif command -v ardour7-lua > /dev/null && command -v sox > /dev/null; then
    ran=1
    # The sessions' source, a 1 kHz sine at half full scale, is a Lua processor Ardour finds
    # among the user's scripts; their export format is among the user's export presets.
    mkdir -p "$ardour_home/.config/ardour7/scripts" "$ardour_home/.config/ardour7/export"
    cp "$here/scripts/host-compat/ardour-sine.lua" "$ardour_home/.config/ardour7/scripts/"
    cp "$here/scripts/host-compat/cinderhold-check.format" "$here/scripts/host-compat/cinderhold-check.preset" \
        "$ardour_home/.config/ardour7/export/"
    sine_rms=$(awk 'BEGIN { print 0.5 / sqrt(2) }')
    warmth_rms=$(tanh_rms "$sine_rms" "$drive_db")

    # The VST3, set through its parameters as a host's automation would: Ardour gives VST3
    # parameters normalised, so Warmth's -6...30 dB puts +12 dB at 0.5 and the second of four
    # saturation types at 1/3.
    check_session vst3 "the VST3 rendered Warmth +$drive_db dB" "$warmth_rms" \
        VST3 Cinderhold - "HarmonicsOn=1" "Saturation Type=0.33333333" "Warmth=0.5" "Dry/Wet=1"

    # The LV2 offers its parameters as LV2 properties rather than control ports, so it is set
    # by a preset holding a state block, as a saved session restores it.
    write_lv2_preset check-warmth "$warmth_state"
    check_session lv2 "the LV2 rendered Warmth +$drive_db dB" "$warmth_rms" LV2 "$plugin_uri" check-warmth

    # The LV2 hosting our test VST3 at half gain; everything else at its defaults, fully wet.
    # The plug-in loads it from its known-plug-in list, which names it as JUCE's scan would:
    # JUCE identifies a VST3 by a hash of its component's class ID, which JUCE's VST3 wrapper
    # builds from two fixed words and the plug-in's two four-character codes (manufacturer
    # "Ctst", plug-in "Tgan": tests/plugins).
    test_gain="$build_dir/tests/plugins/TestGain/TestGain_artefacts/$config/VST3/Cinderhold Test Gain.vst3"
    unique_id=$(perl -e 'my $v = 0; $v = ($v * 31 + $_) % 2**32 for 0xABCDEF01, 0x9182FAEB, unpack("N", "Ctst"), unpack("N", "Tgan"); printf "%x", $v')
    mkdir -p "$ardour_home/.config/Brantel/Cinderhold"
    cat > "$ardour_home/.config/Brantel/Cinderhold/Cinderhold.props" << XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="pluginList">
    <KNOWNPLUGINS>
      <PLUGIN name="Cinderhold Test Gain" format="VST3" category="Fx" manufacturer="Cinderhold Test Makers"
              version="1.0.0" file="$test_gain" uniqueId="$unique_id" isInstrument="0" numInputs="2" numOutputs="2"/>
    </KNOWNPLUGINS>
  </VALUE>
</PROPERTIES>
XML
    # The hosted plug-in's state as JUCE's VST3 hosting keeps it: an XML element holding the
    # component's state, which is TestGain's own XML; each XML in JUCE's binary form (a magic
    # word, the length, the text, a zero) and JUCE's base64.
    xml_binary() { perl -e 'print pack("V V a* x", 0x21324356, length($ARGV[0]), $ARGV[0])' "$1"; }
    test_gain_state=$(xml_binary '<TestGainState gain="0.5" latency="0"/>' | juce_base64)
    hosted_state=$(xml_binary "<VST3PluginState><IComponent>$test_gain_state</IComponent></VST3PluginState>" | juce_base64)
    write_lv2_preset check-hosting "[\"0.0.55\",[\"filterState\",\"$hosted_state\",\"file_or_identifier\",\"$test_gain\"],[\"dry_wet\",1.0]]"
    if [ ! -d "$test_gain" ]; then
        echo "ardour7-lua: the test VST3 is not built: $test_gain" >&2
        failed=1
    else
        check_session hosting "the LV2 hosted the test VST3 at half gain" "$(awk -v r="$sine_rms" 'BEGIN { print r / 2 }')" \
            LV2 "$plugin_uri" check-hosting
    fi
else
    echo "ardour7-lua: skipped (apt-get install ardour)"
fi

[ $failed -eq 0 ] || exit 1
[ $ran -eq 1 ] || exit 77
exit 0
