#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer and runs each for a while, from
# seeds that include nesting far deeper than the readers accept.
#
#   scripts/fuzz.sh [seconds per fuzzer, default 60] [build folder, default build-fuzz]
#
# Inputs may be up to 1 MiB long (libFuzzer's own default is 4 KiB): the settings reader takes
# files that large, and nesting deep enough to overflow the stack (some 30,000 levels under
# AddressSanitizer) needs inputs far longer than 4 KiB. Crashes are written to the build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build_dir="${2:-$here/build-fuzz}"
max_len=1048576

export CCACHE_BASEDIR="$here"
CC=clang CXX=clang++ cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCINDERHOLD_FUZZ=ON -DCINDERHOLD_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build_dir" --target StateFuzzer PresetFuzzer SettingsFuzzer

# Arrays nested n deep, the innermost empty.
nested() { perl -e 'print "[" x $ARGV[0], "]" x $ARGV[0]' "$1"; }

preset_with() {
    printf '{"category":"","name":"Seed","plugin":"Cinderhold","preset_file":"","vendor":"User","version":"0.0.55","preset_state":{"dry_wet":0.25,"extra":%s}}' "$1"
}
state_with() {
    printf '["0.0.55",["chowdsp_preset_manager_preset_state",%s],["dry_wet",0.25]]' "$(preset_with "$1")"
}
settings_with() {
    printf '{"plugin_settings":{"chowdsp_presets_user_presets_dir":%s}}' "$1"
}

status=0
for fuzzer in StateFuzzer PresetFuzzer SettingsFuzzer; do
    # The seed's own nesting around the value filled in, and the deepest the readers accept.
    case $fuzzer in
        StateFuzzer) make_seed=state_with enclosing=4 ;;
        PresetFuzzer) make_seed=preset_with enclosing=2 ;;
        SettingsFuzzer) make_seed=settings_with enclosing=2 ;;
    esac
    limit=32
    corpus="$build_dir/fuzz/corpus-$fuzzer"
    mkdir -p "$corpus"
    # Plain, as deep as the readers accept, just deeper, and hostile (200,000 levels, 400 KB).
    $make_seed '"plain"' > "$corpus/seed-plain"
    $make_seed "$(nested $((limit - enclosing)))" > "$corpus/seed-at-limit"
    $make_seed "$(nested $((limit - enclosing + 1)))" > "$corpus/seed-over-limit"
    $make_seed "$(nested 200000)" > "$corpus/seed-hostile"

    echo "== $fuzzer, $seconds s"
    (cd "$build_dir/fuzz" && "./$fuzzer" -max_len=$max_len -max_total_time="$seconds" -rss_limit_mb=4096 \
        -print_final_stats=1 "$corpus") || status=1
done
exit $status
