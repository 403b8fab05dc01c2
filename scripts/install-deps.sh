#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages the build, the tests and the window test need, if missing.
#
#   install-deps.sh        what the game, its tests and its benchmarks need
#   install-deps.sh web    also the browser build and its test: emscripten and chromium from Debian, node and
#                          npm when those commands are missing, and the browser-driving package from npm into
#                          tests/web (never a browser download: the tests drive /usr/bin/chromium); the
#                          libraries of ketralon-site, the site's server
#   install-deps.sh board  also ketralon-board's libraries and the PostgreSQL server its test starts itself
#                          (installed without the cluster the package would make and start on port 5432)
#   install-deps.sh windows  also the Windows build: Debian's mingw-w64 (posix threads), its zlib, wine and
#                          dpkg-dev, then SDL2 and libpng cross-built from Debian's sources into
#                          build/windows-deps (scripts/windows-deps.sh; once for each of their versions)
#   (several words at once: install-deps.sh web board)
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make pkg-config libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          libx11-dev libxdamage-dev libxfixes-dev xvfb xdotool imagemagick x11-utils clang libclang-rt-14-dev
          lintian dpkg-dev openbox strace util-linux perl valgrind python3)
words=" $* "
case "$words" in *" web "*) web=1;; *) web=0;; esac
case "$words" in *" board "*) board=1;; *) board=0;; esac
case "$words" in *" windows "*) windows=1;; *) windows=0;; esac
if [ "$windows" = 1 ]; then
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
               wine wine64 dpkg-dev)
fi
if [ "$board" = 1 ]; then
    packages+=(libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev zlib1g-dev
               postgresql-15 curl jq sqlite3)
fi
if [ "$web" = 1 ]; then
    packages+=(emscripten chromium)
    # ketralon-site, the server of web.sh
    packages+=(libcpp-httplib-dev libssl-dev zlib1g-dev)
    # nodejs may come from another repository than Debian's, with npm inside it: ask for the commands.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # postgresql-common makes a "main" cluster when a server is installed and starts it: its createcluster.conf
    # (read from PGSYSCONFDIR during the install) says not to, and a policy-rc.d of our own, where the system
    # has none, keeps any service from being started meanwhile.
    pgconf="$(mktemp -d)"
    echo "create_main_cluster = false" > "$pgconf/createcluster.conf"
    policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        policy=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
        $sudo chmod 755 "$policy"
    fi
    status=0
    $sudo env DEBIAN_FRONTEND=noninteractive PGSYSCONFDIR="$pgconf" apt-get -o DPkg::Lock::Timeout=600 install \
        -y -qq --no-install-recommends "${missing[@]}" || status=$?
    [ -z "$policy" ] || $sudo rm -f "$policy"
    rm -rf "$pgconf"
    [ "$status" = 0 ] || exit "$status"
fi
if [ "$web" = 1 ]; then
    # The exact versions of the lock file, again whenever it is newer than what was installed from it.
    if [ ! -f tests/web/node_modules/.package-lock.json ] ||
        [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
        PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
    fi
fi
if [ "$windows" = 1 ]; then
    scripts/windows-deps.sh
fi
