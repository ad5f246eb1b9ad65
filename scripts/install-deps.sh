#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need; does nothing when all
# are present.
set -euo pipefail

# Grouped by purpose; the README (What the two commands install) says why each is needed.
packages=(
    # building
    build-essential cmake ninja-build ccache pkg-config
    # JUCE and the system libraries its modules compile and link against
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev libflac-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    # libraries our own code uses
    libxsimd-dev libconcurrentqueue-dev nlohmann-json3-dev libspdlog-dev libfmt-dev fst-dev libfftw3-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # programs the tests run
    xvfb xauth xdotool imagemagick sox lv2file ardour
    # other makers' plug-ins that the hosting tests and the benchmarks load
    zam-plugins dpf-plugins-vst x42-plugins calf-plugins
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
