#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages the build, the tests and the window test need, if missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          libx11-dev libxdamage-dev libxfixes-dev xvfb xdotool imagemagick x11-utils clang libclang-rt-14-dev
          lintian dpkg-dev openbox strace util-linux perl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
