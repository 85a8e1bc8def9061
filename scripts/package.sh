#!/usr/bin/env bash
# Builds the Debian package build/sondera_<version>_<arch>.deb from the build
# tree (configured and built here when needed). Dependencies are worked out
# from the binaries by dpkg-shlibdeps.
# Usage: scripts/package.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
# Packaged files and directories get the usual modes whatever the caller's umask.
umask 022
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
# Only what the package holds.
cmake --build "$build" -j2 --target sondera sondera-catalogue shipped_catalogue packaging_files
(cd "$build" && cpack -G DEB -C RelWithDebInfo >/dev/null)
ls -1 "$build"/sondera_*.deb
