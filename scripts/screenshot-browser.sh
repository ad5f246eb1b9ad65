#!/usr/bin/env bash
# Saves the README's screenshot of the plug-in browser with a scanned list and a hosted
# plug-in's window, taken by the end-to-end test on a private X server.
#
#   scripts/screenshot-browser.sh [OUTPUT_FOLDER]     default: docs/ (writes plugin-browser.png)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$here/docs}")"
tests="$here/build/tests/cinderhold_tests"

if [ ! -x "$tests" ]; then
    "$here/scripts/install-deps.sh"
    "$here/scripts/build.sh" "$here/build"
fi

mkdir -p "$out"
CINDERHOLD_SCREENSHOT_DIR="$out" "$tests" --gtest_filter='StandaloneBrowser.*'
