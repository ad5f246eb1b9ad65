# Sourced by check-host-compat.sh and count-ardour-crashes.sh: what a headless Ardour 7 session
# of ours needs, and one session run with its outcome.
#
# The caller sets here (the repository), build_dir, config (Release unless a sanitizer build)
# and scratch (a folder it removes); artefacts and the plug-in's LV2 URI follow from them.

artefacts="$build_dir/source/Cinderhold_artefacts/$config"
plugin_uri="https://brantel.example/plugins/cinderhold"
test_gain="$build_dir/tests/plugins/TestGain/TestGain_artefacts/$config/VST3/Cinderhold Test Gain.vst3"
# Ardour's scanner leaves what it found in its cache under this home, where the sessions find the
# VST3s; Cinderhold's own files (its known-plug-in list) go there too.
ardour_home="$scratch/ardour-home"
# Ardour 7.3's AVX-512F routine that adds one buffer into another writes past the end of its
# destination (host-compat/ardour-plain-mix.cpp); this library stands a correct one in for it.
plain_mix_library="$build_dir/tests/ardour-plain-mix.so"
# An Ardour session that does not close within this many seconds counts as hung.
ardour_session_timeout=90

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

# Whether two levels are within 0.1 dB of each other.
levels_match() {
    awk -v a="$1" -v b="$2" 'BEGIN { d = 20 * log(a / b) / log(10); exit !(d > -0.1 && d < 0.1) }'
}

# Runs another maker's host. Hosts are not built with our sanitizer, so a sanitized build's
# plug-ins get its runtime preloaded there (the tests say which); the host's own leaks are not
# ours to report. host_preload, when set, is preloaded as well.
in_host() {
    local preload="${CINDERHOLD_HOST_PRELOAD:-}"
    [ -z "${host_preload:-}" ] || preload="${preload:+$preload:}$host_preload"
    if [ -n "$preload" ]; then
        LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}" ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$@"
    else
        "$@"
    fi
}

# Warmth at +12 dB, fully wet, no automatic trim: the output is tanh(4 x) of the input, and for a
# sine of known amplitude its level is known. The dry path and an unsaturated wet path give the
# input's level; a plain +12 dB gain would give 5 dB more than tanh does.
drive_db=12
warmth_state="[\"0.0.55\",[],[\"harmonic_onOff\",true,\"saturation_type\",1,\"warmth_saturator\",$drive_db,\"dry_wet\",1.0]]"
# The sessions' source: a 1 kHz sine at half full scale.
sine_rms=$(awk 'BEGIN { print 0.5 / sqrt(2) }')

# The arguments of ardour-session.lua after its two folders for each kind of session of ours:
# the VST3 set to Warmth +12 dB fully wet through its parameters, as a host's automation would
# (Ardour gives VST3 parameters normalised, so Warmth's -6...30 dB puts +12 dB at 0.5 and the
# second of four saturation types at 1/3); the LV2, which offers its parameters as LV2
# properties rather than control ports, set so by a preset holding a state block, as a saved
# session restores it; both at their defaults; and the LV2 hosting our test VST3 at half gain.
vst3_warmth_args=(VST3 Cinderhold - "HarmonicsOn=1" "Saturation Type=0.33333333" "Warmth=0.5" "Dry/Wet=1")
vst3_default_args=(VST3 Cinderhold -)
lv2_warmth_args=(LV2 "$plugin_uri" check-warmth)
lv2_default_args=(LV2 "$plugin_uri" -)
lv2_hosting_args=(LV2 "$plugin_uri" check-hosting)

# Makes $ardour_home ready for sessions: the sine source, a Lua processor Ardour finds among the
# user's scripts; the export format among the user's export presets; the LV2 presets above; and
# Cinderhold's known-plug-in list naming our test VST3.
prepare_ardour_home() {
    mkdir -p "$ardour_home/.config/ardour7/scripts" "$ardour_home/.config/ardour7/export"
    cp "$here/scripts/host-compat/ardour-sine.lua" "$ardour_home/.config/ardour7/scripts/"
    cp "$here/scripts/host-compat/cinderhold-check.format" "$here/scripts/host-compat/cinderhold-check.preset" \
        "$ardour_home/.config/ardour7/export/"

    write_lv2_preset check-warmth "$warmth_state"

    # The plug-in loads the test VST3 from its known-plug-in list, which names it as JUCE's scan
    # would: JUCE identifies a VST3 by a hash of its component's class ID, which JUCE's VST3
    # wrapper builds from two fixed words and the plug-in's two four-character codes
    # (manufacturer "Ctst", plug-in "Tgan": tests/plugins).
    local unique_id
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
    local test_gain_state hosted_state
    test_gain_state=$(xml_binary '<TestGainState gain="0.5" latency="0"/>' | juce_base64)
    hosted_state=$(xml_binary "<VST3PluginState><IComponent>$test_gain_state</IComponent></VST3PluginState>" | juce_base64)
    write_lv2_preset check-hosting "[\"0.0.55\",[\"filterState\",\"$hosted_state\",\"file_or_identifier\",\"$test_gain\"],[\"dry_wet\",1.0]]"
}

# Runs ardour-session.lua once under $ardour_home, named $1 (its log is $scratch/ardour-$1.log, its
# export $scratch/export-$1/check.wav); the rest are the script's arguments after its two
# folders. Sets session_outcome to one of
#   closed    exported and closed cleanly
#   crashed   Ardour died of a signal (session_signal), before the export or closing after it
#             (session_exported says which)
#   hung      no exit within $ardour_session_timeout s
#   failed    exited on its own without exporting, or without closing cleanly
# and session_rms to the export's level over its last two of eight seconds, when it exported.
ardour_session() {
    local name="$1"
    shift
    local log="$scratch/ardour-$name.log" exported="$scratch/export-$name"
    session_rms="" session_signal="" session_exported=0
    HOME="$ardour_home" LV2_PATH="$artefacts/LV2:$scratch/presets${extra_lv2_path:+:$extra_lv2_path}" \
        VST3_PATH="$artefacts/VST3${extra_vst3_path:+:$extra_vst3_path}" \
        in_host timeout -k 10 "$ardour_session_timeout" ardour7-lua "$here/scripts/host-compat/ardour-session.lua" \
        "$scratch/session-$name" "$exported" "$@" > "$log" 2>&1
    local status=$?
    if grep -q "^exported" "$log"; then
        session_exported=1
        session_rms=$(sox "$exported/check.wav" -n trim 6 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    fi
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        session_outcome=hung
    elif [ $status -gt 128 ]; then
        session_outcome=crashed
        session_signal=$((status - 128))
    elif [ $status -eq 0 ] && [ $session_exported -eq 1 ] && grep -q "^closed" "$log"; then
        session_outcome=closed
    else
        session_outcome=failed
    fi
    rm -rf "$scratch/session-$name"
}

# What Ardour printed last, without its noise about export formats it ignores.
session_log_tail() {
    grep -v "Ignored format" "$scratch/ardour-$1.log" | tail -n "${2:-3}"
}
