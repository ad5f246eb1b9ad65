#!/usr/bin/env bash
# Saves docs/images/plugin-browser.png for the README: the plug-in browser with a scanned list
# and a hosted plug-in's window, taken by the end-to-end test on a private X server. Needs a
# build (scripts/build.sh) first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"

mkdir -p "$here/docs/images"
CINDERHOLD_SCREENSHOT_DIR="$here/docs/images" \
    "$build_dir/tests/cinderhold_tests" --gtest_filter='StandaloneBrowser.*'
