#!/usr/bin/env bash
# Builds Sondera and runs the whole normal test suite inside a Debian 13
# ("trixie") root, with trixie's compiler and Qt. Everything lives in
# build-debian13/ of the checkout:
#   root/        the root, made once with mmdebstrap from Debian's archive with
#                the packages of scripts/packages.txt (trixie's names); made
#                anew when that list changes (root.stamp holds its hash)
#   build/       the build tree (RelWithDebInfo, tests on, warnings fail it)
#   ccache/      the compiler cache used inside the root
# The checkout is bind-mounted into the root at /src, so the root always
# builds the files as they are; /proc, /sys, /dev, /dev/pts and /dev/shm are
# bound for the run and unbound when it ends, however it ends.
# Needs root (chroot and mounts). Usage: scripts/debian13.sh
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
top=$checkout/build-debian13
root=$top/root
stamp=$top/root.stamp
mirror=http://deb.debian.org/debian
release=trixie

fail() {
  echo "debian13: $*" >&2
  exit 1
}
seconds() { date +%s; }
took() { echo "debian13: $1 took $(( $(seconds) - $2 )) s"; }

[ "$(id -u)" -eq 0 ] || fail "cannot make or enter the Debian 13 root: needs root (chroot and bind mounts)"

list=$(scripts/packages.sh build "$release")
mapfile -t packages <<<"$list"
want=$( { printf '%s\n' "$release"; printf '%s\n' "${packages[@]}"; } | sha256sum | cut -d' ' -f1)

# Nothing may still be mounted below a folder that is about to be removed.
mounted_below() {
  findmnt -rn -o TARGET | awk -v dir="$1" 'index($0, dir "/") == 1 || $0 == dir' | grep -q .
}

mkdir -p "$top"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ] || [ ! -x "$root/usr/bin/cmake" ]; then
  scripts/install-packages.sh mmdebstrap debian-archive-keyring ||
    fail "cannot make the Debian 13 root: mmdebstrap could not be installed"
  for dir in "$root" "$root.new"; do
    if mounted_below "$dir"; then
      fail "cannot remake the Debian 13 root: something is still mounted below $dir"
    fi
  done
  rm -rf "$root.new"
  echo "debian13: making the Debian 13 root from $mirror (${#packages[@]} packages)"
  started=$(seconds)
  include=$(IFS=,; echo "${packages[*]}")
  log=$top/mmdebstrap.log
  if ! mmdebstrap --variant=apt --mode=root --components=main \
      --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
      --include="$include" "$release" "$root.new" "$mirror" >"$log" 2>&1; then
    mounted_below "$root.new" || rm -rf "$root.new"
    reason=$(grep -E '^(E:|W: Failed|mmdebstrap: error)|error' "$log" | head -n1)
    fail "cannot make the Debian 13 root: ${reason:-mmdebstrap failed, see $log}"
  fi
  rm -rf "$root"
  mv "$root.new" "$root"
  echo "$want" > "$stamp"
  took "making the root" "$started"
fi

# Bind what a build and the tests need; unbind it all on the way out.
mounts=()
unbind() {
  local i
  for (( i = ${#mounts[@]} - 1; i >= 0; i-- )); do
    umount "${mounts[$i]}" 2>/dev/null || umount -l "${mounts[$i]}" 2>/dev/null || \
      echo "debian13: could not unmount ${mounts[$i]}" >&2
  done
  mounts=()
}
trap unbind EXIT
trap 'exit 130' INT TERM
bind() {
  mkdir -p "$root$2"
  mount "${@:3}" "$1" "$root$2"
  mounts+=("$root$2")
}
bind proc /proc -t proc
bind sysfs /sys -t sysfs -o ro
bind /dev /dev --bind
bind /dev/pts /dev/pts --bind
bind /dev/shm /dev/shm --bind
bind "$checkout" /src --bind

# The same headless settings CTest gives each test; the build warns about
# nothing or fails.
inside() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    CCACHE_DIR=/src/build-debian13/ccache CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=1 \
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    "$@"
}
started=$(seconds)
inside cmake -S /src -B /src/build-debian13/build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DSONDERA_TESTS=ON >/dev/null
inside cmake --build /src/build-debian13/build -j2
took "the build" "$started"
started=$(seconds)
inside ctest --test-dir /src/build-debian13/build --output-on-failure -j2
took "the tests" "$started"
