#!/usr/bin/env bash
# Fails, naming the Debian package, when a finished build used a system file that the install
# script does not bring in. A machine where a package was once installed by hand builds and
# passes; a fresh clone on a fresh machine would stop for want of it, so the test command runs
# this after every build.
#
#   scripts/check-install-deps.sh [build folder] [install script]
#
# "Used" means: every system header the compiler read (Ninja's dependency log), every library
# and source file a build step named (Ninja's inputs, which include the CMake package files the
# configuration read), and every shared library the built programs and plug-ins load (ldd).
# "Brought in" means: the packages in the install script's `packages=( ... )` array, everything
# they depend on (apt's dependency closure, recommends left out as the script leaves them out),
# and the packages Debian installs everywhere (Essential: yes).
# Exit 0: nothing missing. Exit 1: the missing packages are printed, each with one file that
# needs it. Exit 2: the build or the install script could not be read.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(realpath "${1:-$here/build}")"
install_script="${2:-$here/scripts/install-deps.sh}"

fail() { echo "check-install-deps: $*" >&2; exit 2; }
[ -f "$build_dir/build.ninja" ] || fail "no Ninja build in $build_dir"
[ -f "$install_script" ] || fail "no install script at $install_script"
command -v ninja > /dev/null || fail "ninja is not installed"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- What the build used -------------------------------------------------------------------
{
    ninja -C "$build_dir" -t deps | awk '/^    \// { print $1 }'
    ninja -C "$build_dir" -t inputs all build.ninja
    find "$build_dir" -type f \( -perm -u+x -o -name '*.so' \) -print0 |
        while IFS= read -r -d '' f; do
            # Scripts and data files have no libraries to list.
            [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
            ldd "$f" 2> /dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
        done
} | grep -E '^/(usr|lib|lib64|bin|sbin|opt|etc)/' | grep -vF -e "$here/" -e "$build_dir/" | sort -u > "$work/used"

# --- Which package owns each file ----------------------------------------------------------
# dpkg -S prints "pkg[:arch][, pkg...]: /path"; files it does not know are retried under the
# other spelling of merged /usr (/usr/lib/x.so may be registered as /lib/x.so) and their real
# path (a symlink's target).
owners_of() {
    # dpkg-query fails when any one file is unknown; those are dealt with below.
    { xargs -r -d '\n' dpkg-query -S 2> /dev/null || true; } |
        awk -F': /' 'NF == 2 { n = split($1, ps, ", "); for (i = 1; i <= n; ++i) { sub(/:.*/, "", ps[i]); print ps[i] "\t/" $2 } }'
}
owners_of < "$work/used" > "$work/owned"

cut -f2 "$work/owned" | sort -u | comm -13 - "$work/used" > "$work/unknown"
while IFS= read -r f; do
    for alias in "$(realpath "$f" 2> /dev/null || true)" \
                 "$(echo "$f" | sed -E 's#^/usr/(lib|lib64|bin|sbin)/#/\1/#')" \
                 "$(echo "$f" | sed -E 's#^/(lib|lib64|bin|sbin)/#/usr/\1/#')"; do
        if [ -n "$alias" ] && [ "$alias" != "$f" ]; then
            printf '%s\t%s\n' "$alias" "$f"
        fi
    done
done < "$work/unknown" | sort -u > "$work/aliases"
cut -f1 "$work/aliases" | owners_of | sort -t$'\t' -k2,2 > "$work/alias-owned"
# Map the owners found under an alias back to the file the build used.
join -t$'\t' -1 2 -2 1 -o 1.1,2.2 "$work/alias-owned" <(sort -t$'\t' -k1,1 "$work/aliases") >> "$work/owned"

cut -f2 "$work/owned" | sort -u | comm -13 - "$work/used" > "$work/unowned"

# --- What the install script brings in -----------------------------------------------------
mapfile -t listed < <(bash -c 'eval "$(sed -n "/^packages=(/,/^)/p" "$1")"; printf "%s\n" "${packages[@]}"' _ "$install_script")
[ ${#listed[@]} -gt 0 ] || fail "found no packages=( ... ) array in $install_script"
mapfile -t essential < <(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }')

apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    "${listed[@]}" "${essential[@]}" 2> /dev/null |
    awk '/^[^ ]/ { gsub(/[<>]/, ""); sub(/:.*/, ""); print }' > "$work/brought"
printf '%s\n' "${listed[@]}" "${essential[@]}" >> "$work/brought"
sort -u -o "$work/brought" "$work/brought"

# --- Verdict -------------------------------------------------------------------------------
cut -f1 "$work/owned" | sort -u | comm -23 - "$work/brought" > "$work/missing"

if [ ! -s "$work/missing" ] && [ ! -s "$work/unowned" ]; then
    echo "check-install-deps: the $(cut -f1 "$work/owned" | sort -u | wc -l) packages the build uses all come with $(basename "$install_script")"
    exit 0
fi

{
    if [ -s "$work/missing" ]; then
        echo "check-install-deps: the build uses packages that $(basename "$install_script") does not install;"
        echo "a fresh machine would fail. Add them to its packages=( ... ) list:"
        while IFS= read -r p; do
            printf '  %-28s e.g. %s\n' "$p" "$(awk -F'\t' -v p="$p" '$1 == p { print $2; exit }' "$work/owned")"
        done < "$work/missing"
    fi
    if [ -s "$work/unowned" ]; then
        echo "check-install-deps: the build uses system files that no Debian package installed (installed by hand?):"
        sed 's/^/  /' "$work/unowned"
    fi
} >&2
exit 1
