#!/usr/bin/env bash
# The AVX2 loops' object in the core library defines one symbol that other objects may bind
# to, its table, and nothing else: no weak copy of a shared inline function (compiled for AVX2)
# that the linker could pick for the whole program. Without optimisation such copies abound.
#
#   tests/scripts/avx2-object-symbols-test.sh <core library> <object's member name>
set -uo pipefail
library="$1" member="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && ar x "$library" "$member") || { echo "FAIL: no $member in $library" >&2; exit 1; }
exported=$(nm "$scratch/$member" | awk '$2 ~ /^[A-Z]$/ && $2 != "U" { print $3 }')
if [ "$exported" != "_ZN7brantel4simd6detail14avx2FmaKernelsE" ]; then
    echo "FAIL: $member defines for other objects: $(echo $exported | head -c 600)" >&2
    exit 1
fi
echo "$member defines for other objects its table alone"
