#!/bin/sh
# Runs the screen-reader test in a D-Bus session of its own, so the
# accessibility bus it starts is never the user's.
# Usage: tests/app/atspi-test.sh <sondera> <seal-catalogue>
set -eu
here=$(dirname "$0")
# pyatspi comes with the system's Python, whatever python3 is first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec dbus-run-session -- "$python" "$here/atspi_test.py" "$@"
