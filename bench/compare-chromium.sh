#!/usr/bin/env bash
# Measures Sondera's memory against Debian's Chromium opening the same pages
# from 127.0.0.1 in as many tabs (20 plain result pages, 50 heavy ones), both
# on the same display: the process tree's proportional set size 20 seconds
# after the last page was asked for, and its peak. Chromium is installed for
# this comparison only; the program never depends on it.
# Usage: bench/compare-chromium.sh [Google Benchmark options...]
#   bench/compare-chromium.sh --benchmark_filter='/20'
# The benchmarks are built into build/ (with -DSONDERA_BENCH=ON). Without a
# DISPLAY both programs get a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh chromium xvfb
scripts/setup.sh -DSONDERA_BENCH=ON >/dev/null

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$displayfile"' EXIT
  for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
  [ -s "$displayfile" ] || { echo "compare-chromium.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$displayfile")"
fi
unset QT_QPA_PLATFORM

build/bench/bench_chromium --benchmark_counters_tabular=true "$@"
