#!/usr/bin/env bash
# Installs what is missing, builds everything, checks that the install list brings in every
# system package the build used, and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
"$here/scripts/check-install-deps.sh" "$here/build"

cd "$here/build"
ctest --output-on-failure -j 2
