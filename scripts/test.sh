#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: first the
# normal build (build/), then the whole suite again built with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan/).
# With --debian13 it does neither: it builds and runs the normal suite inside
# a Debian 13 root instead (scripts/debian13.sh; needs root).
# Usage: scripts/test.sh [--no-sanitizers | --only-sanitizers | --debian13]
set -euo pipefail
cd "$(dirname "$0")/.."

plain=1
sanitizers=1
case "${1:-}" in
  "") ;;
  --no-sanitizers) sanitizers=0 ;;
  --only-sanitizers) plain=0 ;;
  --debian13) exec scripts/debian13.sh ;;
  *) echo "Usage: scripts/test.sh [--no-sanitizers | --only-sanitizers | --debian13]" >&2; exit 2 ;;
esac

# The test programs run on Qt's offscreen platform; CTest sets that and the
# web-engine switches a headless root run needs for each test. Each test
# program has a home and temporary folder of its own in the build tree; after
# each run tests/leftovers.sh lists anything that appeared or changed in the
# user's home or /tmp meanwhile (the build trees are left out when they lie
# there). Other programs on the machine may write there too, so the list is
# a report for a person to read and does not fail the run.
export LEFTOVERS_IGNORE="$PWD/build:$PWD/build-asan"
if [ $plain -eq 1 ]; then
  scripts/setup.sh -DSONDERA_TESTS=ON
  tests/leftovers.sh before build/leftovers
  ctest --test-dir build --output-on-failure -j2
  tests/leftovers.sh after build/leftovers || true
fi

if [ $sanitizers -eq 1 ]; then
  [ $plain -eq 1 ] || scripts/setup.sh -DSONDERA_TESTS=ON
  # Any memory error, leak or undefined behaviour fails the test that hit it.
  # Only what lies in Qt or Chromium is suppressed (tests/sanitizers/).
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSONDERA_TESTS=ON -DSONDERA_BENCH=OFF -DSONDERA_FUZZ=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j2
  supp="$PWD/tests/sanitizers"
  # new_delete_type_mismatch=0: Chromium inside Qt WebEngine deletes objects
  # through a base type of another size, which ASan cannot suppress by place.
  export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:strict_string_checks=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
  # The package test checks the package, not the program: it runs once, above.
  tests/leftovers.sh before build-asan/leftovers
  ctest --test-dir build-asan --output-on-failure -j2 --timeout 1200 -LE package
  tests/leftovers.sh after build-asan/leftovers || true
fi
