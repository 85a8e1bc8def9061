#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it with
# lintian: any error fails. Usage: lintian-package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
rm -f "$build_dir"/sondera_*.deb
"$source_dir/scripts/package.sh" "$build_dir" >/dev/null
deb=$(ls -1 "$build_dir"/sondera_*.deb)
dpkg-deb --field "$deb" Package Version Depends
# Browser imports need LZ4 (linked) and Qt's SQLite driver (a plug-in).
depends=$(dpkg-deb --field "$deb" Depends)
for needed in liblz4-1 libqt6sql6-sqlite; do
  if ! echo "$depends" | grep -Eq "(^|[ ,])$needed([ ,(]|$)"; then
    echo "the package does not depend on $needed" >&2
    exit 1
  fi
done
# Not for root: lintian runs as the package's user would.
report=$(lintian --no-cfg --fail-on none "$deb" 2>&1 || true)
echo "$report"
if echo "$report" | grep -q '^E: '; then
  echo "lintian reports errors" >&2
  exit 1
fi
dpkg-deb --contents "$deb" | grep -q './usr/share/sondera/sites.dat'
# The package's desktop entry finds the program on PATH, as a system
# package's does; the bus starts it by its full path.
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/com.veltrana.Sondera.desktop)
if [ "$(echo "$entry" | grep '^Exec=')" != "$(printf 'Exec=sondera\nExec=sondera --selection')" ]; then
  echo "the package's desktop entry does not start 'sondera':" >&2
  echo "$entry" | grep '^Exec=' >&2
  exit 1
fi
service=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/dbus-1/services/com.veltrana.Sondera.service)
echo "$service" | grep -qx 'Exec=/usr/bin/sondera --desktop-service'
