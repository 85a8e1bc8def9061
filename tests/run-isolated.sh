#!/bin/sh
# Runs one test program with a home, XDG config, data, cache and runtime
# folders and a temporary folder of its own, emptied before every run, so
# that nothing a test (or the web engine inside it) writes lands in the
# user's home or the shared temporary folder.
# Usage: tests/run-isolated.sh <folder for this test> <program> [arguments...]
set -eu
root=$1
shift
rm -rf "$root"
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp"
mkdir -m 700 "$root/runtime"
HOME="$root/home"
XDG_CONFIG_HOME="$root/config"
XDG_DATA_HOME="$root/data"
XDG_CACHE_HOME="$root/cache"
TMPDIR="$root/tmp"
XDG_RUNTIME_DIR="$root/runtime"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME TMPDIR XDG_RUNTIME_DIR
exec "$@"
