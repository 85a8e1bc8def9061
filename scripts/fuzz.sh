#!/usr/bin/env bash
# Builds one libFuzzer target (clang, ASan + UBSan, in build-fuzz/) and runs
# it for SECONDS on its starting inputs.
# Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh fuzz_catalogueXml 600
#   scripts/fuzz.sh fuzz_catalogueLoader 1800 -runs=10000000
# TARGET is a target of fuzz/CMakeLists.txt (fuzz_<name>); its seeds are in
# fuzz/corpus/<name>/ and its dictionary is fuzz/<name>.dict or the dictionary
# whose name begins <name> (fuzz/catalogue.dict for fuzz_catalogueXml).
# Inputs the run finds are kept in build-fuzz/corpus/<name>/, crashes in
# build-fuzz/artifacts/<name>/. FUZZ_MAX_LEN caps the input size (default
# 8192 bytes: larger than the built-in catalogue, small enough for speed).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || [[ ! "$2" =~ ^[0-9]+$ ]]; then
  echo "Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
name=${target#fuzz_}
if [ ! -f "fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no fuzz target $target (expected fuzz/$target.cpp)" >&2
  exit 2
fi

# clang and its runtime libraries (libFuzzer, the sanitizers).
list=$(scripts/packages.sh fuzz)
mapfile -t packages <<<"$list"
scripts/install-packages.sh "${packages[@]}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DSONDERA_FUZZ=ON -DSONDERA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target "$target"

seeds="fuzz/corpus/$name"
[ -d "$seeds" ] || { echo "fuzz.sh: no starting inputs in $seeds" >&2; exit 2; }
dict=()
if [ -f "fuzz/$name.dict" ]; then
  dict=("-dict=fuzz/$name.dict")
else
  for d in fuzz/*.dict; do
    [ -f "$d" ] || continue
    base=$(basename "$d" .dict)
    if [[ "$name" == "$base"* ]]; then dict=("-dict=$d"); break; fi
  done
fi

work="build-fuzz/corpus/$name"
artifacts="build-fuzz/artifacts/$name"
mkdir -p "$work" "$artifacts"
# The new inputs go to the first folder; the committed seeds stay as they are.
exec "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-8192}" \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$@" "$work" "$seeds"
