#!/usr/bin/env bash
# Times a scan of the zam-plugins VST3 folder by Cinderhold's out-of-process scanner against
# Ardour 7's, on the same bundles, in one run.
#
#   scripts/compare-vst3-scan.sh [build folder] [runs]
#
# Ardour starts ardour-vst3-scanner once per bundle (forced, so its cache does not answer
# instead); the one-process figure with every bundle on one command line is shown as well.
# Cinderhold's figure is a whole scan through ScanningProcess, as the plug-in list view runs it
# (four scanning threads, one Probehost for the scan), measured by the test that scans the folder.
# Needs: apt-get install zam-plugins ardour
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
runs="${2:-5}"
folder=/usr/lib/vst3
ardour_dir="$(ls -d /usr/lib/ardour*/ 2>/dev/null | head -n 1)"
ardour_scanner="${ardour_dir}ardour-vst3-scanner"

if [ ! -x "$ardour_scanner" ] || ! ls "$folder"/Za*.vst3 > /dev/null 2>&1; then
    echo "needs Debian's ardour and zam-plugins packages" >&2
    exit 1
fi

bundles=("$folder"/*.vst3)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

ardour_each=()
ardour_one=()
ours=()
for ((i = 0; i < runs; ++i)); do
    # Ardour keeps its scan cache under the home folder; a fresh one per run.
    export HOME="$scratch/home$i"
    mkdir -p "$HOME"

    start=$(now)
    for b in "${bundles[@]}"; do
        LD_LIBRARY_PATH="$ardour_dir" "$ardour_scanner" -f -q "$b" > /dev/null 2>&1 || true
    done
    ardour_each+=("$(echo "$(now) - $start" | bc)")

    start=$(now)
    LD_LIBRARY_PATH="$ardour_dir" "$ardour_scanner" -f -q "${bundles[@]}" > /dev/null 2>&1 || true
    ardour_one+=("$(echo "$(now) - $start" | bc)")

    seconds=$("$build_dir/tests/cinderhold_tests" --gtest_filter='Debian/ThirdPartyPlugins.*/VST3' \
        | sed -n 's|^VST3 /usr/lib/vst3: .*, \([0-9.]*\) s$|\1|p')
    ours+=("$seconds")
done

echo "VST3 bundles scanned: ${#bundles[@]} (from $folder), runs: $runs, median seconds:"
printf '  Cinderhold (ScanningProcess + Probehost, one process per scan): %s\n' "$(printf '%s\n' "${ours[@]}" | median)"
printf '  Ardour 7 ardour-vst3-scanner, one process per bundle:           %s\n' "$(printf '%s\n' "${ardour_each[@]}" | median)"
printf '  Ardour 7 ardour-vst3-scanner, all bundles in one process:       %s\n' "$(printf '%s\n' "${ardour_one[@]}" | median)"
