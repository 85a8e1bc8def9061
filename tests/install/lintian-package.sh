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
