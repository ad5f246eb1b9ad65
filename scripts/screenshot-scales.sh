#!/usr/bin/env bash
# Takes the editor's screenshots at 1x, 1.5x and 2x on a private X server: 1x from the standalone
# app, 1.5x and 2x from the editor harness's --scale, which sets the editor's scale factor as a
# host's content-scale request does through JUCE's VST3 and LV2 wrappers.
#
# The desktop's own scale reaches only the standalone app (JUCE ignores it in plug-ins), and JUCE
# 7.0.5 does not read Xft.dpi: it takes the XSETTINGS Gdk/WindowScalingFactor, else GNOME's
# scaling-factor through gsettings, else the screen's DPI / 96 rounded, so whole numbers only.
# Under Xvfb a scaling-factor of 2 set through gsettings left the app at 1x, so the host's route
# is the one pictured.
#
#   scripts/screenshot-scales.sh [OUTPUT_FOLDER]     default: docs/ (editor-scale-{1,1.5,2}x.png)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/lib/private-xvfb.sh"
out="$(realpath -m "${1:-$here/docs}")"
app="$here/build/source/Cinderhold_artefacts/Release/Standalone/Cinderhold"
harness="$here/build/tools/cinderhold-editor-harness"

if [ ! -x "$app" ] || [ ! -x "$harness" ]; then
    "$here/scripts/install-deps.sh"
    "$here/scripts/build.sh" "$here/build"
fi

scratch="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

start_private_xvfb 3400x1800x24 || { echo "screenshot-scales: could not start Xvfb" >&2; exit 1; }

# capture OUTPUT WINDOW_NAME PROGRAM [ARGS...]: runs the program in a fresh scratch home (so it
# opens at its defaults) and saves its window as import sees it.
capture() {
    local file="$1" name="$2"
    shift 2
    local home="$scratch/home-$(basename "$file" .png)"
    mkdir -p "$home"
    HOME="$home" "$@" >/dev/null 2>&1 &
    app_pid=$!
    local window
    window="$(timeout 30 xdotool search --sync --onlyvisible --name "$name" | head -n 1)"
    # The editor's controller settles the layout about 100 ms after it opens; give the first
    # paints time to reach the screen.
    sleep 3
    import -window "$window" "png:$out/$file"
    kill -INT "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    echo "$out/$file"
}

mkdir -p "$out"
capture editor-scale-1x.png '^Cinderhold$' "$app"
capture editor-scale-1.5x.png '^Cinderhold Editor Harness$' "$harness" --scale 1.5
capture editor-scale-2x.png '^Cinderhold Editor Harness$' "$harness" --scale 2
