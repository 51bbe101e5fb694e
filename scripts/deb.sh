#!/usr/bin/env bash
# The Debian package (make deb): builds the program in a configured build folder, packs the
# install rules with CPack, lists what the package holds and checks it with lintian, which
# fails on any error. Usage: scripts/deb.sh [BUILD [OUTDIR]] (the package goes to OUTDIR,
# BUILD when not given).
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build}")
mkdir -p "$out"
cmake --build "$build" --target tamborel
rm -f "$out"/tamborel_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb=$(ls "$out"/tamborel_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
echo "== contents"
dpkg-deb --contents "$deb"
echo "== lintian"
lintian --fail-on error --display-info "$deb"
echo "== lintian: no errors"
