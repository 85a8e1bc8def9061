#!/usr/bin/env bash
# Installs the Debian packages Sondera needs (only those that are missing),
# then configures and builds into build/ at the repository root.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

# The package list is shared with the Debian 13 test root (scripts/packages.txt).
list=$(scripts/packages.sh build)
mapfile -t packages <<<"$list"
scripts/install-packages.sh "${packages[@]}"

# ccache keeps repeated builds short; paths are taken relative to the
# checkout and the build folder's own path is left out of the hash, so every
# clone of the project shares one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
cmake --build build -j2
