#!/usr/bin/env bash
# Prints the Debian packages of one group of scripts/packages.txt, one a line,
# with the names of the given Debian release (by code name; default: this
# machine's).
# Usage: scripts/packages.sh GROUP [CODENAME]
set -euo pipefail
list="$(dirname "$0")/packages.txt"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "Usage: scripts/packages.sh GROUP [CODENAME]" >&2
  exit 2
fi
group=$1
release=${2:-}
if [ -z "$release" ]; then
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
fi
if [ -z "$release" ]; then
  echo "packages.sh: cannot tell this machine's Debian release (no VERSION_CODENAME in /etc/os-release)" >&2
  exit 1
fi
found=$(awk -v group="$group" -v release="$release" '
  /^[[:space:]]*(#|$)/ { next }
  /^\[.*\]$/ { inside = ($0 == "[" group "]"); if (inside) seen = 1; next }
  inside {
    name = $1
    for (i = 2; i <= NF; i++) {
      split($i, there, ":")
      if (there[1] == release) name = there[2]
    }
    print name
  }
  END { if (!seen) exit 3 }' "$list") || {
  echo "packages.sh: no group [$group] in $list" >&2
  exit 1
}
printf '%s\n' "$found"
