#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh -DSONDERA_TESTS=ON
# The test programs run on Qt's offscreen platform; CTest sets that and the
# web-engine switches a headless root run needs for each test.
ctest --test-dir build --output-on-failure -j2
