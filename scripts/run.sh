#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sondera.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  # Chromium's sandbox refuses to run as root; a normal user keeps it.
  echo "Running as root: the embedded browser's sandbox is switched off for this run." >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec build/sondera "$@"
