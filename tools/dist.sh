#!/bin/sh
# Builds the ballot to hand out: one binary that runs on any x86-64 Linux
# with glibc 2.31 or newer, and a tarball with it, the settings, the manual
# page, a short README and the copyright file, in build-dist/.
#
# A binary asks for the glibc it was linked against, so it is built inside
# a Debian 11 root (glibc 2.31, made once with debootstrap and kept in
# BALLOT_DIST_ROOT) with libstdc++ and libgcc linked in. Needs root.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
out=$src/build-dist
sysroot=${BALLOT_DIST_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/ballot-dist/bullseye}
oldest_glibc=2.31

if [ "$(id -u)" -ne 0 ]; then
  echo "dist.sh: needs root (debootstrap, chroot, a bind mount)" >&2
  exit 1
fi
for tool in debootstrap objdump; do
  command -v "$tool" >/dev/null 2>&1 ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq debootstrap binutils
done
if [ ! -x "$sysroot/usr/bin/g++" ]; then
  mkdir -p "$sysroot"
  debootstrap --variant=minbase --include=g++,libc6-dev bullseye "$sysroot" http://deb.debian.org/debian
fi

# The compiler runs in the old root and sees the sources at the same path.
mkdir -p "$sysroot$src" "$out"
mountpoint -q "$sysroot$src" || mount --bind "$src" "$sysroot$src"
trap 'umount "$sysroot$src"' EXIT INT TERM
cat >"$out/g++" <<WRAP
#!/bin/sh
exec chroot "$sysroot" /bin/sh -c 'cd "\$0" && exec g++ "\$@"' "\$PWD" "\$@"
WRAP
chmod +x "$out/g++"

cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$out/g++" \
  -DBALLOT_STATIC_RUNTIME=ON -DBALLOT_WEB=OFF >/dev/null
cmake --build "$out/build" -j"$(nproc)" --target ballot man_pages
bin=$out/build/ballot

needed=$(objdump -p "$bin" | awk '/NEEDED/ {print $2}' | sort | tr '\n' ' ')
if [ "$needed" != "libc.so.6 " ]; then
  echo "dist.sh: $bin needs more than libc: $needed" >&2
  exit 1
fi
newest=$(objdump -T "$bin" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -Vu | tail -n 1)
if [ "$(printf '%s\n%s\n' "$newest" "$oldest_glibc" | sort -V | tail -n 1)" != "$oldest_glibc" ]; then
  echo "dist.sh: $bin needs glibc $newest, newer than $oldest_glibc" >&2
  exit 1
fi

version=$("$bin" --version | sed -n "1s/^ballot //p")
name=ballot-$version-linux-x86_64
rm -rf "${out:?}/$name"
mkdir -p "$out/$name"
cp "$bin" upload.conf "$out/$name/"
strip "$out/$name/ballot"
cp "$out/build/man/ballot.1" "$out/build/man/ballot.conf.5" "$out/$name/"
cp packaging/README.dist "$out/$name/README"
cp packaging/copyright "$out/$name/copyright"
tar -C "$out" --owner=0 --group=0 --sort=name -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz (needs $needed; glibc $newest or newer)"
