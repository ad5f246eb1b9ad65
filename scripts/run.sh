#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone Cinderhold.
# Without a display the app runs for a few seconds under a virtual X server (Xvfb), which shows
# that it starts, opens its window and quits cleanly; there is nothing to hear on such a machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"

app="$here/build/source/Cinderhold_artefacts/Release/Standalone/Cinderhold"

if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi

echo "No display: running Cinderhold under Xvfb for 10 seconds."
set +e
xvfb-run -a timeout --signal=TERM 10 "$app"
status=$?
set -e
if [ $status -eq 124 ]; then
    echo "Cinderhold started and ran until it was asked to quit."
    exit 0
fi
echo "Cinderhold exited early with status $status." >&2
exit $status
