#!/usr/bin/env bash
# Proves that a test run leaves nothing in the user's home or the temporary
# folder: every test program has folders of its own under the build tree
# (tests/run-isolated.sh), and nothing may appear or change outside them.
#
#   tests/leftovers.sh before <state folder>   before the run: lists what exists
#   tests/leftovers.sh after <state folder>    after the run: prints every path
#                                              that is new or changed since, and
#                                              fails when there is any
#
# The state folder (and whatever lies under it) is left out of the check; put
# it in the build tree. Further folders to leave out (the build trees when
# they lie in the home or /tmp) are named in LEFTOVERS_IGNORE, separated by
# colons.
set -euo pipefail
mode=${1:-}
state=${2:-}
if [ -z "$state" ] || { [ "$mode" != before ] && [ "$mode" != after ]; }; then
  echo "Usage: tests/leftovers.sh before|after <state folder>" >&2
  exit 2
fi
mkdir -p "$state"
state=$(cd "$state" && pwd)
places=("$HOME" /tmp)
[ -n "${TMPDIR:-}" ] && [ "$TMPDIR" != /tmp ] && places+=("$TMPDIR")

# Every path under the places, leaving out the state folder and the ignored ones.
listing() {
  local prune=(-path "$state" -prune)
  local ignored
  IFS=: read -r -a ignored <<<"${LEFTOVERS_IGNORE:-}"
  for p in "${ignored[@]}"; do
    if [ -n "$p" ]; then prune+=(-o -path "$(realpath -m "$p")" -prune); fi
  done
  # Files other people remove while find walks are no finding of ours.
  { find "${places[@]}" -xdev \( "${prune[@]}" \) -o "$@" -print 2>/dev/null || true; } | LC_ALL=C sort -u -T "$state"
}

if [ "$mode" = before ]; then
  listing >"$state/before.txt"
  touch "$state/marker"
  exit 0
fi

[ -f "$state/marker" ] || { echo "tests/leftovers.sh: run 'before' first" >&2; exit 2; }
listing >"$state/after.txt"
# New paths, and existing files written since the marker.
{
  LC_ALL=C comm -13 "$state/before.txt" "$state/after.txt"
  listing ! -type d -newer "$state/marker"
} | LC_ALL=C sort -u -T "$state" >"$state/leftovers.txt"
if [ -s "$state/leftovers.txt" ]; then
  echo "Left behind in the home or the temporary folder by the test run:" >&2
  cat "$state/leftovers.txt" >&2
  exit 1
fi
echo "Nothing new in $HOME or /tmp outside the tests' own folders."
