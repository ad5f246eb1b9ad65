#!/usr/bin/env bash
# Takes the README's screenshot of the standalone app's window: a private X server, a scratch
# home (so the app opens at its defaults), the window as import sees it.
#
#   scripts/screenshot.sh [OUTPUT.png]     default: docs/screenshot.png
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/lib/private-xvfb.sh"
out="$(realpath -m "${1:-$here/docs/screenshot.png}")"
app="$here/build/source/Cinderhold_artefacts/Release/Standalone/Cinderhold"

if [ ! -x "$app" ]; then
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

start_private_xvfb 1920x1080x24 || { echo "screenshot: could not start Xvfb" >&2; exit 1; }

mkdir -p "$scratch/home"
HOME="$scratch/home" "$app" >/dev/null 2>&1 &
app_pid=$!

window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Cinderhold$' | head -n 1)"
# The editor's controller settles the layout about 100 ms after it opens; give the first
# paints time to reach the screen.
sleep 2

mkdir -p "$(dirname "$out")"
import -window "$window" "png:$out"
kill -INT "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "$out"
