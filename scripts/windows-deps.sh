#!/usr/bin/env bash
# windows-deps.sh -- cross-builds SDL2 and libpng for the windows preset from Debian's own source packages.
#
#   windows-deps.sh [BUILD_DIR]     (BUILD_DIR: build/ of this tree unless given)
#
# Neither library is packaged for mingw-w64, so their Debian sources are fetched through a private apt
# configuration under BUILD_DIR/windows-deps/apt (deb-src lines for the mirror this machine already uses;
# the system's own sources and lists are never touched) and built, static, into
# BUILD_DIR/windows-deps/prefix-<SDL2 version>-<libpng version>. A prefix already built for those versions
# is kept; BUILD_DIR/windows-deps/prefix names the current one (the windows preset looks there).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
build=${1:-$tree/build}
deps=$build/windows-deps
apt_dir=$deps/apt
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The mirror (and its key) of the first Debian "bookworm" entry the system has, in either source format.
mirror=""
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' \
        /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && / bookworm / {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
        /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "windows-deps.sh: no Debian bookworm mirror in the system's apt sources" >&2; exit 1; }

mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
cat > "$apt_dir/sources.list" <<LIST
deb-src [signed-by=$keyring] $mirror bookworm main
deb-src [signed-by=$keyring] $mirror bookworm-updates main
LIST
cat > "$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/parts";
Dir::Etc::Preferences "$apt_dir/none";
Dir::Etc::PreferencesParts "$apt_dir/prefs";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$apt_dir/apt.conf
# The source lists once a day at most.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -1)" ]; then
    apt-get update -qq
fi
version_of() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'; }
sdl_version=$(version_of libsdl2)
png_version=$(version_of libpng1.6)
[ -n "$sdl_version" ] && [ -n "$png_version" ] || { echo "windows-deps.sh: no source of libsdl2 or libpng1.6" >&2; exit 1; }
prefix=$deps/prefix-sdl2_${sdl_version}-png_${png_version}
if [ -f "$prefix/.built" ] && [ -f "$prefix/share/licenses/SDL2.txt" ]; then
    ln -sfn "$(basename "$prefix")" "$deps/prefix"
    echo "windows-deps.sh: SDL2 $sdl_version and libpng $png_version already in $prefix"
    exit 0
fi
src=$deps/src
rm -rf "$src" "$prefix"
mkdir -p "$src"
(cd "$src" && apt-get source -qq "libsdl2=$sdl_version" "libpng1.6=$png_version" >/dev/null 2>"$src/source.log") ||
    { cat "$src/source.log" >&2; exit 1; }
sdl_src=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')
png_src=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*')
toolchain=$tree/cmake/windows-toolchain.cmake
common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DKETRALON_WINDOWS_PREFIX="$prefix")

# SDL2: static, video, events, joystick and game controller (the gamepad); what the game never opens is
# left out, so that a 2-core machine builds it in about a minute.
cmake -S "$sdl_src" -B "$src/sdl-build" "${common[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_AUDIO=OFF -DSDL_HAPTIC=ON -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
    -DSDL_FILE=ON -DSDL_RENDER=ON -DSDL_HIDAPI=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF \
    >"$src/sdl-configure.log" || { tail -30 "$src/sdl-configure.log" >&2; exit 1; }
cmake --build "$src/sdl-build" -j"$jobs" >"$src/sdl-build.log" || { tail -30 "$src/sdl-build.log" >&2; exit 1; }
cmake --install "$src/sdl-build" >/dev/null

# libpng: static, on mingw-w64's own zlib (libz-mingw-w64-dev).
cmake -S "$png_src" -B "$src/png-build" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    >"$src/png-configure.log" || { tail -30 "$src/png-configure.log" >&2; exit 1; }
cmake --build "$src/png-build" -j"$jobs" >"$src/png-build.log" || { tail -30 "$src/png-build.log" >&2; exit 1; }
cmake --install "$src/png-build" >/dev/null

# Their licence texts, for the zip: both are linked into the programs.
mkdir -p "$prefix/share/licenses"
cp "$sdl_src/LICENSE.txt" "$prefix/share/licenses/SDL2.txt"
cp "$png_src/LICENSE" "$prefix/share/licenses/libpng.txt"
touch "$prefix/.built"
ln -sfn "$(basename "$prefix")" "$deps/prefix"
rm -rf "$src"
echo "windows-deps.sh: SDL2 $sdl_version and libpng $png_version built into $prefix"
