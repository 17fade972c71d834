#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a built tree: exactly the expected
# files, the desktop entry, the metainfo and the manual page accepted by their validators, the
# scene files' MIME type recognised by name and by magic (the shipped examples too), a Debian
# package without lintian errors whose program runs from where it is installed, and the same
# package from a tree in which only the program was built (as scripts/run.sh builds it).
# Usage: scripts/check-package.sh BUILD_DIR (a configured and built release tree)
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

expected="usr/bin/brakovel
usr/share/applications/org.brakovel.Brakovel.desktop
usr/share/brakovel/examples/bruecke.brakovel
usr/share/brakovel/examples/glas.brakovel
usr/share/brakovel/examples/gummiball.brakovel
usr/share/brakovel/examples/sprengung.brakovel
usr/share/brakovel/examples/staudamm.brakovel
usr/share/brakovel/examples/turm.brakovel
usr/share/doc/brakovel/changelog.gz
usr/share/doc/brakovel/copyright
usr/share/icons/hicolor/128x128/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/128x128/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/16x16/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/16x16/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/24x24/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/24x24/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/256x256/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/256x256/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/32x32/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/32x32/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/48x48/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/48x48/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/64x64/apps/org.brakovel.Brakovel.png
usr/share/icons/hicolor/64x64/mimetypes/application-x-brakovel-scene.png
usr/share/icons/hicolor/scalable/apps/org.brakovel.Brakovel.svg
usr/share/icons/hicolor/scalable/mimetypes/application-x-brakovel-scene.svg
usr/share/man/man6/brakovel.6.gz
usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml
usr/share/mime/packages/org.brakovel.Brakovel.xml"
scene_type=application/x-brakovel-scene

# The install tree.
DESTDIR="$work/install" cmake --install "$build" --prefix /usr >/dev/null
tree=$(cd "$work/install" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$tree" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$tree"))"
for png in "$work"/install/usr/share/icons/hicolor/*x*/*/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is not a ${size} PNG"
done
desktop-file-validate "$work/install/usr/share/applications/org.brakovel.Brakovel.desktop"
appstreamcli validate --no-net "$work/install/usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$work/install/usr/share/man/man6/brakovel.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings:"$'\n'"$warnings"

# The MIME type, in a database of its own beside the system's types (update-mime-database reports
# a broken file on stderr but still succeeds, and skips elements it does not know).
share="$work/install/usr/share"
xmllint --noout "$share/mime/packages/org.brakovel.Brakovel.xml"
mkdir -p "$work/xdg/mime/packages" "$work/xdg/applications" "$work/home"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/org.brakovel.Brakovel.xml" "$work/xdg/mime/packages/"
cp "$share/applications/org.brakovel.Brakovel.desktop" "$work/xdg/applications/"
export XDG_DATA_DIRS="$work/xdg" XDG_DATA_HOME="$work/home"
mime_errors=$(update-mime-database "$work/xdg/mime" 2>&1)
[ -z "$mime_errors" ] || fail "update-mime-database reports:"$'\n'"$mime_errors"
[ -f "$work/xdg/mime/${scene_type}.xml" ] || fail "the MIME database has no $scene_type"
# name | first bytes (printf) | the type GIO must see: by the glob, by the magic alone, and a
# near miss of the magic that must not count.
while IFS='|' read -r name bytes want; do
  printf "$bytes" >"$work/$name"
  got=$(gio info -a standard::content-type "$work/$name" | sed -n 's/^ *standard::content-type: //p')
  if [ "$want" = ours ]; then
    [ "$got" = "$scene_type" ] || fail "$name (${bytes}) is taken for '$got', not $scene_type"
  else
    [ "$got" != "$scene_type" ] || fail "$name (${bytes}) is taken for $scene_type"
  fi
done <<'CASES'
bridge.brakovel|BRAKSZN\n\001\000\000\000\050\265\057\375|ours
bridge|BRAKSZN\n\001\000\000\000\050\265\057\375|ours
lines|BRAKSZN\r\n\001\000\000\000|other
cut|BRAKSZN|other
CASES
# The shipped examples are scene files by their magic as by their name.
for example in "$share"/brakovel/examples/*.brakovel; do
  cp "$example" "$work/example"
  for file in "$example" "$work/example"; do
    got=$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$scene_type" ] || fail "$file is taken for '$got', not $scene_type"
  done
done
# The icon the type asks for is the one installed, in every size, and the desktop entry opens the type.
icon=$(gio info -a standard::icon "$work/bridge" | sed -n 's/^ *standard::icon: \([^,]*\).*/\1/p')
for folder in scalable 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  ls "$share/icons/hicolor/$folder/mimetypes/$icon".* >/dev/null 2>&1 || fail "no $folder icon '$icon' for $scene_type"
done
# GIO offers an entry from the cache that Debian's desktop-file-utils trigger makes, and only
# when the entry's program is on the PATH.
update-desktop-database "$work/xdg/applications"
handlers=$(PATH="$share/../bin:$PATH" gio mime "$scene_type" 2>&1)
grep -q "org.brakovel.Brakovel.desktop" <<<"$handlers" || fail "the desktop entry does not open $scene_type:"$'\n'"$handlers"
unset XDG_DATA_DIRS XDG_DATA_HOME

# The Debian package: the same files, dependencies from the linked libraries, no lintian errors.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
deb=("$work"/deb/brakovel_*.deb)
[ ${#deb[@]} -eq 1 ] && [ -f "${deb[0]}" ] || fail "cpack made no single brakovel_*.deb"
contents=$(dpkg-deb -c "${deb[0]}" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
[ "$contents" = "$expected" ] || fail "packaged files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$contents"))"
depends=$(dpkg-deb -f "${deb[0]}" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libtbb12 libzstd1 qt6-translations-l10n; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done
lintian --fail-on error "${deb[0]}" 2> >(grep -v "^running with root privileges" >&2) || fail "lintian reports errors"
dpkg-deb -x "${deb[0]}" "$work/unpacked"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/usr/bin/brakovel" --version)
[ "$version" = "brakovel $(dpkg-deb -f "${deb[0]}" Version)" ] || fail "the packaged program says '$version'"
grep -q "<release version=\"${version#brakovel }\"" "$work/unpacked/usr/share/metainfo/org.brakovel.Brakovel.metainfo.xml" ||
  fail "the metainfo names no release ${version#brakovel }"

# The same package from a fresh tree where only the program was built, as by scripts/run.sh.
cmake --preset default -S "$source" -B "$work/program" >/dev/null
cmake --build "$work/program" -j "$(nproc)" --target brakovel >"$work/program.log" 2>&1 ||
  fail "building the program alone failed:"$'\n'"$(tail -n 30 "$work/program.log")"
(cd "$work/program" && cpack -G DEB -B "$work/program-deb" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed after building the program alone:"$'\n'"$(cat "$work/cpack.log")"
contents=$(dpkg-deb -c "$work"/program-deb/brakovel_*.deb | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
[ "$contents" = "$expected" ] || fail "the program-only package's files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$contents"))"
echo "check-package: install tree, validators, MIME type, lintian, the package's program and the program-only package are fine"
