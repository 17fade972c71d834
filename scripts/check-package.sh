#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a built tree: exactly the expected
# files, the desktop entry, the metainfo and the manual page accepted by their validators, and a
# Debian package without lintian errors whose program runs from where it is installed.
# Usage: scripts/check-package.sh BUILD_DIR (a configured and built release tree)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

expected="usr/bin/brakovel
usr/share/applications/org.brakovel.Brakovel.desktop
usr/share/doc/brakovel/changelog.gz
usr/share/doc/brakovel/copyright
usr/share/icons/hicolor/128x128/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/16x16/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/24x24/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/256x256/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/32x32/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/48x48/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/64x64/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/scalable/apps/org.brakovel.Brakovel.svg
usr/share/man/man6/brakovel.6.gz
usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml"

# The install tree.
DESTDIR="$work/install" cmake --install "$build" --prefix /usr >/dev/null
tree=$(cd "$work/install" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$tree" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$tree"))"
for png in "$work"/install/usr/share/icons/hicolor/*x*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is not a ${size} PNG"
done
desktop-file-validate "$work/install/usr/share/applications/org.brakovel.Brakovel.desktop"
appstreamcli validate --no-net "$work/install/usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$work/install/usr/share/man/man6/brakovel.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings:"$'\n'"$warnings"

# The Debian package: the same files, dependencies from the linked libraries, no lintian errors.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
deb=("$work"/deb/brakovel_*.deb)
[ ${#deb[@]} -eq 1 ] && [ -f "${deb[0]}" ] || fail "cpack made no single brakovel_*.deb"
contents=$(dpkg-deb -c "${deb[0]}" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
[ "$contents" = "$expected" ] || fail "packaged files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$contents"))"
depends=$(dpkg-deb -f "${deb[0]}" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libtbb12 libzstd1; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done
lintian --fail-on error "${deb[0]}" 2> >(grep -v "^running with root privileges" >&2) || fail "lintian reports errors"
dpkg-deb -x "${deb[0]}" "$work/unpacked"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/usr/bin/brakovel" --version)
[ "$version" = "brakovel $(dpkg-deb -f "${deb[0]}" Version)" ] || fail "the packaged program says '$version'"
grep -q "<release version=\"${version#brakovel }\"" "$work/unpacked/usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml" ||
  fail "the metainfo names no release ${version#brakovel }"
echo "check-package: install tree, validators, lintian and the package's program are fine"
