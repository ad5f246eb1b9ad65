#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone Cinderhold. Without a display it
# renders a short generated demo through the effect with cinderhold-render and reports where
# the file is and how it measured.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"

app="$here/build/source/Cinderhold_artefacts/Release/Standalone/Cinderhold"

if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi

# No display: render a short demo through the effect instead, and say how it measured.
demo="$here/build/demo"
mkdir -p "$demo"
sox -q -n -r 48000 -c 2 -b 24 "$demo/demo-in.wav" synth 4 sine 110 sine 165 tremolo 3 40 fade 0.02 4 0.3 gain -9
echo "No display: rendering a 4 s demo through Cinderhold (Warmth +12 dB, automatic trim on)."
"$here/build/tools/cinderhold-render" "$demo/demo-in.wav" "$demo/demo-out.wav" \
    --set harmonic_onOff=on --set saturation_type=Warmth --set warmth_saturator=12 \
    --set auto_gain_onOff=on --set dry_wet=1
echo "Input:  $demo/demo-in.wav"
echo "Output: $demo/demo-out.wav"
