#!/usr/bin/env bash
# Our builds in real Linux hosts: the LV2 renders Warmth through lv2file, set by a preset, and
# the VST3 passes Ardour 7's out-of-process VST3 scanner. A check whose tool is not installed is
# skipped with a message; exit 77 when every check was skipped.
#
#   scripts/check-host-compat.sh [build folder]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$here/build}" && pwd)"
artefacts="$build_dir/source/Cinderhold_artefacts/Release"
plugin_uri="https://brantel.example/plugins/cinderhold"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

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

if command -v lv2file > /dev/null && command -v sox > /dev/null; then
    ran=1
    # Warmth at +12 dB, fully wet, no automatic trim: the output is tanh(4 x) of the input, and
    # for a sine of known amplitude its level is known. The dry path and an unsaturated wet path
    # give the input's level; a plain +12 dB gain would give 5 dB more than tanh does.
    drive_db=12
    state="[\"0.0.55\",[],[\"harmonic_onOff\",true,\"saturation_type\",1,\"warmth_saturator\",$drive_db,\"dry_wet\",1.0]]"
    mkdir -p "$scratch/presets/check.lv2"
    cat > "$scratch/presets/check.lv2/manifest.ttl" << TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<urn:brantel:cinderhold:check-warmth>
    a pset:Preset ;
    lv2:appliesTo <$plugin_uri> ;
    rdfs:label "check-warmth" ;
    state:state [
        <$plugin_uri:StateString> "$(printf '%s' "$state" | juce_base64)"
    ] .
TTL
    # The plug-in applies a restored state on its message thread while lv2file already renders,
    # so the render is long and only its end is measured.
    sox -q -n -r 48000 -c 2 -b 24 "$scratch/in.wav" synth 30 sine 1000 gain -6
    if LV2_PATH="$artefacts/LV2:$scratch/presets" lv2file -b 512 -P check-warmth \
        -i "$scratch/in.wav" -o "$scratch/out.wav" "$plugin_uri" > "$scratch/lv2file.log" 2>&1; then
        in_rms=$(sox "$scratch/in.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        out_rms=$(sox "$scratch/out.wav" -n trim 28 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
        tanh_rms=$(awk -v r="$in_rms" -v db="$drive_db" 'BEGIN {
            a = r * sqrt(2); g = 10 ^ (db / 20); n = 100000; s = 0
            for (i = 0; i < n; ++i) { x = 2 * g * a * sin(6.283185307179586 * i / n); y = (exp(x) - 1) / (exp(x) + 1); s += y * y }
            print sqrt(s / n) }')
        if awk -v a="$out_rms" -v b="$tanh_rms" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(d > -0.1 && d < 0.1) }'; then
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
