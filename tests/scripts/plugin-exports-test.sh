#!/usr/bin/env bash
# Each built plug-in library exports the entry points its hosts look up, and nothing else: no
# symbol of the libraries linked into it (JUCE's bundled lilv, serd, sord and sratom among them)
# for a host's own copies to bind to.
#
#   tests/scripts/plugin-exports-test.sh <VST3 library> <LV2 library>
set -uo pipefail
failed=0

# The library's defined dynamic symbols against the ones it must export, each a sorted list.
expect_exports() {
    local library="$1" expected="$2" found
    if [ ! -f "$library" ]; then
        echo "FAIL: $library is not built" >&2
        failed=1
        return
    fi
    found=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort | tr '\n' ' ')
    if [ "$found" = "$expected " ]; then
        echo "$(basename "$library") exports: $found"
    else
        echo "FAIL: $(basename "$library") exports $(wc -w <<< "$found") symbols: $(head -c 400 <<< "$found")" >&2
        echo "      expected: $expected" >&2
        failed=1
    fi
}

expect_exports "$1" "GetPluginFactory ModuleEntry ModuleExit"
expect_exports "$2" "lv2_descriptor lv2ui_descriptor"
exit $failed
