#!/bin/sh
# Renders every built page to docs/pages/NAME.png for the gallery in docs/gallery.md.
# Needs ansilove (Debian package); installs it when run as root.
set -eu
cd "$(dirname "$0")/.."
if ! command -v ansilove >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq ansilove; else
    echo "Please install ansilove first: sudo apt-get install ansilove" >&2; exit 1; fi
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target preview >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/preview "$out"
mkdir -p docs/pages
for bin in "$out"/*.bin; do
  name=$(basename "$bin" .bin)
  ansilove -q -c 80 -o "docs/pages/$name.png" "$bin" >/dev/null
done
ls docs/pages
