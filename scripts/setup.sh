#!/usr/bin/env bash
# Installs the Debian packages Sondera needs (only those that are missing),
# then configures and builds into build/ at the repository root.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  libgl-dev libpugixml-dev libssl-dev libbenchmark-dev liblz4-dev libqt6sql6-sqlite
  xvfb xauth fonts-dejavu-core ccache dbus-daemon
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi x11-utils
  librsvg2-bin desktop-file-utils appstream
  dpkg-dev fakeroot file lintian groff-base man-db
  syncthing
)
scripts/install-packages.sh "${packages[@]}"

# ccache keeps repeated builds short; paths are taken relative to the
# checkout and the build folder's own path is left out of the hash, so every
# clone of the project shares one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
cmake --build build -j2
