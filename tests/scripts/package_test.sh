#!/usr/bin/env bash
# Installs the build into a scratch prefix, stripped as the README does it,
# and packs it with cpack -G DEB, then checks that both hold the binary,
# the man page, the copyright file, the changelog and the make recipes as
# Debian has them, and nothing else, and that the package is for the
# build's machine.
#   package_test.sh BUILD_DIR ARCH [EMULATOR...]
# ARCH is the Debian architecture the package must name ("-": this
# machine's); a cross build gives the emulator that runs its binary.
set -euo pipefail
build=$1
arch=$2
shift 2
[ "$arch" != "-" ] || arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
[ -x "$work/prefix/bin/hdrscan" ] || fail "no bin/hdrscan installed"
# The name of the symbol table's section stays only where the table does.
! LC_ALL=C grep -qa '\.symtab' "$work/prefix/bin/hdrscan" || fail "bin/hdrscan is installed with its symbols"
doc=$work/prefix/share/doc/hdrscan
for f in share/man/man1/hdrscan.1.gz share/doc/hdrscan/copyright share/doc/hdrscan/changelog.gz; do
  [ -f "$work/prefix/$f" ] || fail "no $f installed"
done
# The recipes byte for byte: a recipe line that lost its tab is a makefile
# that make refuses.
examples=$(dirname "$0")/../../examples
for f in GNUmakefile BSDmakefile makefile.wat; do
  cmp -s "$examples/$f" "$doc/examples/$f" || fail "share/doc/hdrscan/examples/$f is not examples/$f as it stands"
done
gzip -t "$work/prefix/share/man/man1/hdrscan.1.gz" "$doc/changelog.gz" || fail "a compressed file is not gzip"
grep -qF "$(sed -n 's/^Copyright (c) //p' "$(dirname "$0")/../../LICENSE")" "$doc/copyright" &&
  grep -q "^ Permission is hereby granted" "$doc/copyright" || fail "the copyright file does not hold the licence"
# A refused command line: the usage text, and the status of a usage error.
status=0
out=$("$@" "$work/prefix/bin/hdrscan" -o 2>&1) || status=$?
[ "$status" = 2 ] && grep -q "usage:  HDRSCAN" <<<"$out" || fail "installed binary does not run (status $status)"

# Run from another folder, cpack puts the package in the build folder.
mkdir "$work/elsewhere"
rm -f "$build"/*.deb
(cd "$work/elsewhere" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
[ -z "$(ls -A "$work/elsewhere")" ] || fail "cpack left $(ls -A "$work/elsewhere") in the folder it ran in"
deb=$(ls "$build"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
contents=$(dpkg-deb --contents "$deb")
# The same files on every machine: the binary, the man page, the copyright
# file, the changelog and the recipes, and the folders that hold them.
files=$(awk '{ print substr($1, 1, 1) " " $NF }' <<<"$contents" | sort)
wanted=$(printf '%s\n' 'd ./usr/' 'd ./usr/bin/' '- ./usr/bin/hdrscan' 'd ./usr/share/' 'd ./usr/share/man/' \
  'd ./usr/share/man/man1/' '- ./usr/share/man/man1/hdrscan.1.gz' 'd ./usr/share/doc/' 'd ./usr/share/doc/hdrscan/' \
  '- ./usr/share/doc/hdrscan/copyright' '- ./usr/share/doc/hdrscan/changelog.gz' \
  'd ./usr/share/doc/hdrscan/examples/' '- ./usr/share/doc/hdrscan/examples/GNUmakefile' \
  '- ./usr/share/doc/hdrscan/examples/BSDmakefile' '- ./usr/share/doc/hdrscan/examples/makefile.wat' | sort)
[ "$files" = "$wanted" ] ||
  { echo "$contents"; fail "the package does not hold exactly the binary, the man page, the copyright, the changelog and the recipes"; }
# And the recipes in it as they stand.
mkdir "$work/unpacked"
dpkg-deb --extract "$deb" "$work/unpacked"
for f in GNUmakefile BSDmakefile makefile.wat; do
  cmp -s "$examples/$f" "$work/unpacked/usr/share/doc/hdrscan/examples/$f" ||
    fail "the package's examples/$f is not examples/$f as it stands"
done
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "the package is for $(dpkg-deb --field "$deb" Architecture), not $arch"
# It needs the C library, and names no package of a cross compiler's
# (such as libgcc-s1-armhf-cross), which no user's machine has.
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" =~ (^|, )libc6[\ :] && "$depends" != *-cross* ]] || fail "the package depends on $depends"
version=$(dpkg-deb --field "$deb" Version)
[ "$(basename "$deb")" = "hdrscan_${version}_$arch.deb" ] || fail "the package is named $(basename "$deb")"
# The changelog's first entry is the version that project() sets.
[[ "$(gzip -dc "$doc/changelog.gz" | head -n 1)" == "hdrscan ($version) "* ]] ||
  fail "the changelog's first entry is not version $version: $(gzip -dc "$doc/changelog.gz" | head -n 1)"
echo "package_test: ok ($(basename "$deb"))"
