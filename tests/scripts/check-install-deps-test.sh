#!/usr/bin/env bash
# The install check against a finished build: it passes with the real install list, and with a
# list that lacks a package the build uses it fails and names that package. The README names
# every package the install script installs.
#
#   tests/scripts/check-install-deps-test.sh <build folder>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$1"
check="$here/scripts/check-install-deps.sh"
install_script="$here/scripts/install-deps.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! "$check" "$build_dir" "$install_script" > "$scratch/out" 2>&1; then
    fail "the real install list does not cover the build:"
    cat "$scratch/out" >&2
fi

# Header-only packages that nothing else in the list depends on: without them a fresh machine
# cannot build. (fst-dev is the one a fresh machine once missed.)
for package in fst-dev nlohmann-json3-dev libxsimd-dev; do
    grep -qw -- "$package" "$install_script" || { fail "$package is no longer in the install list; pick another case"; continue; }
    sed -E "/^packages=\(/,/^\)/ s/(^|[[:space:]])$package([[:space:]]|$)/\1\2/" "$install_script" > "$scratch/install-deps.sh"
    "$check" "$build_dir" "$scratch/install-deps.sh" > "$scratch/out" 2>&1
    status=$?
    if [ $status -ne 1 ] || ! grep -qE "^  $package " "$scratch/out"; then
        fail "without $package the check should fail (exit 1) naming it; it exited $status:"
        cat "$scratch/out" >&2
    fi
done

mapfile -t listed < <(bash -c 'eval "$(sed -n "/^packages=(/,/^)/p" "$1")"; printf "%s\n" "${packages[@]}"' _ "$install_script")
for package in "${listed[@]}"; do
    grep -qF -- "\`$package\`" "$here/README.md" || fail "README.md does not say why \`$package\` is installed"
done

[ $failed -eq 0 ] && echo "check-install-deps: passes with the real list, names each missing package, README complete"
exit $failed
