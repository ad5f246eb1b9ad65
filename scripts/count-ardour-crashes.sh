#!/usr/bin/env bash
# How often headless Ardour 7 crashes or hangs, by what its session holds: our plug-ins (the VST3
# set through its parameters and at its defaults, the LV2 at its defaults and hosting our test
# VST3) and other makers' (Calf Saturator; ZamCompX2; ZaMaximX2, whose latency is 480 samples;
# x42's delay line reporting 49 and then 64 samples of latency; nothing at all). Each session is
# the host check's: a stereo track playing a 1 kHz sine through the plug-in, an 8 s export of
# the master bus, the session closed. The kinds take turns, session by session, so a busy
# machine weighs on all of them alike. Prints a line per session that went wrong and a table.
#
#   scripts/count-ardour-crashes.sh [-n SESSIONS] [--plain-mix] [--kinds KIND,KIND...] [--logs FOLDER] [build folder]
#
# -n: sessions of each kind (default 20). --plain-mix: Ardour runs with a plain loop preloaded in
# place of its AVX-512F routine for adding one buffer into another (host-compat/ardour-plain-mix.cpp)
# to tell Ardour's own memory fault from anything else. --kinds: a subset of the kinds below.
# --logs: where to keep Ardour's output of each session that went wrong.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sessions=20
plain_mix=0
only_kinds=""
logs=""
while [ $# -gt 0 ]; do
    case "$1" in
        -n) sessions="$2"; shift 2 ;;
        --plain-mix) plain_mix=1; shift ;;
        --kinds) only_kinds="$2"; shift 2 ;;
        --logs) logs="$2"; mkdir -p "$logs" || exit 2; shift 2 ;;
        -*) echo "count-ardour-crashes: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
build_dir="$(cd "${1:-$here/build}" && pwd)"
config=Release
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$here/scripts/lib/ardour-sessions.sh"

for tool in ardour7-lua sox; do
    command -v "$tool" > /dev/null || { echo "count-ardour-crashes: $tool is not installed (scripts/install-deps.sh)" >&2; exit 2; }
done
ardour_dir="$(ls -d /usr/lib/ardour*/ | head -n 1)"

# Other makers' plug-ins are found where Debian installs them.
extra_lv2_path=/usr/lib/lv2
extra_vst3_path=/usr/lib/vst3

kinds=(vst3-warmth vst3-default lv2-default lv2-hosting calf zamcompx2 zamaximx2 nodelay-49 nodelay-64 none)
kind_args() {
    case "$1" in
        vst3-warmth) kind=("${vst3_warmth_args[@]}") ;;
        vst3-default) kind=("${vst3_default_args[@]}") ;;
        lv2-default) kind=("${lv2_default_args[@]}") ;;
        lv2-hosting) kind=("${lv2_hosting_args[@]}") ;;
        calf) kind=(LV2 http://calf.sourceforge.net/plugins/Saturator -) ;;
        zamcompx2) kind=(VST3 ZamCompX2 -) ;;
        zamaximx2) kind=(VST3 ZaMaximX2 -) ;;
        # Its second control is the mode; 1 delays by the first and reports that as latency.
        nodelay-49) kind=(LV2 http://gareus.org/oss/lv2/nodelay - "Delay Time=49" "Operation Mode=1") ;;
        nodelay-64) kind=(LV2 http://gareus.org/oss/lv2/nodelay - "Delay Time=64" "Operation Mode=1") ;;
        none) kind=(none) ;;
        *) return 1 ;;
    esac
}
if [ -n "$only_kinds" ]; then
    IFS=, read -r -a kinds <<< "$only_kinds"
fi
for k in "${kinds[@]}"; do
    kind_args "$k" || { echo "count-ardour-crashes: no kind named $k" >&2; exit 2; }
done

prepare_ardour_home
# Ardour's sessions find VST3s in the cache its scanner leaves under the home.
for bundle in "$artefacts/VST3/Cinderhold.vst3" "$extra_vst3_path/ZamCompX2.vst3" "$extra_vst3_path/ZaMaximX2.vst3"; do
    if ! HOME="$ardour_home" LD_LIBRARY_PATH="$ardour_dir" "${ardour_dir}ardour-vst3-scanner" -f "$bundle" > "$scratch/scan.log" 2>&1 \
        || ! grep -q "Found Plugin" "$scratch/scan.log"; then
        echo "count-ardour-crashes: Ardour's VST3 scanner did not take $bundle" >&2
        exit 2
    fi
done

host_preload=""
if [ $plain_mix -eq 1 ]; then
    host_preload="$plain_mix_library"
    [ -f "$host_preload" ] || { echo "count-ardour-crashes: $host_preload is not built" >&2; exit 2; }
fi

declare -A crashed hung failed ran
for k in "${kinds[@]}"; do crashed[$k]=0 hung[$k]=0 failed[$k]=0 ran[$k]=0; done

echo "count-ardour-crashes: $sessions sessions of each of ${#kinds[@]} kinds$([ $plain_mix -eq 1 ] && echo ", Ardour's AVX-512F mix routine replaced by a plain loop"); load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq 1 "$sessions"); do
    for k in "${kinds[@]}"; do
        kind_args "$k"
        ardour_session "$k-$i" "${kind[@]}"
        ran[$k]=$((ran[$k] + 1))
        case "$session_outcome" in
            closed) ;;
            crashed)
                crashed[$k]=$((crashed[$k] + 1))
                echo "$k #$i: crashed (signal $session_signal) $([ $session_exported -eq 1 ] && echo "after" || echo "before") the export: $(session_log_tail "$k-$i" 1)" ;;
            hung)
                hung[$k]=$((hung[$k] + 1))
                echo "$k #$i: hung $([ $session_exported -eq 1 ] && echo "after" || echo "before") the export" ;;
            failed)
                failed[$k]=$((failed[$k] + 1))
                echo "$k #$i: failed: $(session_log_tail "$k-$i" 1)" ;;
        esac
        [ -z "$logs" ] || [ "$session_outcome" = closed ] || cp "$scratch/ardour-$k-$i.log" "$logs/"
        rm -f "$scratch/ardour-$k-$i.log"
        rm -rf "$scratch/export-$k-$i"
    done
done

printf '\n%-14s %9s %8s %5s %7s\n' kind sessions crashed hung failed
for k in "${kinds[@]}"; do
    printf '%-14s %9d %8d %5d %7d\n' "$k" "${ran[$k]}" "${crashed[$k]}" "${hung[$k]}" "${failed[$k]}"
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
