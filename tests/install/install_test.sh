#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs: the programs and
# cassa-admin in bin, the help where the programs look for it, the icon, and one valid .desktop
# file per installed program whose Exec names the installed program; then uninstalls from
# install_manifest.txt and checks that nothing of the suite is left.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() { [ -e "$1" ] || { echo "manca: $1"; fail=1; }; }
need "$prefix/bin/cassa-admin"
need "$prefix/bin/menu"
need "$prefix/share/velmora/help/velmora.html"
need "$prefix/share/icons/hicolor/scalable/apps/velmora.svg"

count=0
for program in menu giroconto stampacolonne chiusura fusione; do
  [ -x "$build/bin/$program" ] || continue
  desktop="$prefix/share/applications/velmora-$program.desktop"
  need "$prefix/bin/$program"
  need "$desktop"
  [ -e "$desktop" ] || continue
  desktop-file-validate "$desktop" || fail=1
  grep -qx "Exec=$prefix/bin/$program" "$desktop" || { echo "Exec errato in $desktop"; fail=1; }
  grep -qx "Categories=Office;Finance;" "$desktop" || { echo "Categories errate in $desktop"; fail=1; }
  count=$((count + 1))
done
[ "$count" -ge 2 ] || { echo "troppo pochi file .desktop: $count"; fail=1; }

# The installed cassa-admin runs from its new place.
"$prefix/bin/cassa-admin" --help >/dev/null 2>&1 || [ $? -eq 2 ] || { echo "cassa-admin installato non parte"; fail=1; }

# Uninstall from the manifest: it lists every installed file (the .desktop files too), and
# removing what it lists leaves no file of the suite under the prefix.
manifest="$build/install_manifest.txt"
need "$manifest"
if [ -e "$manifest" ]; then
  for program in menu giroconto stampacolonne chiusura fusione; do
    [ -x "$build/bin/$program" ] || continue
    grep -qx "$prefix/share/applications/velmora-$program.desktop" "$manifest" ||
      { echo "install_manifest.txt non elenca velmora-$program.desktop"; fail=1; }
  done
  while IFS= read -r file || [ -n "$file" ]; do  # the manifest ends without a newline
    [ -n "$file" ] || continue
    case "$file" in
      "$prefix"/*) rm -f -- "$file" ;;
      *) echo "file installato fuori dal prefisso: $file"; fail=1 ;;
    esac
  done <"$manifest"
  left="$(find "$prefix" -mindepth 1 ! -type d)"
  [ -z "$left" ] || { echo "rimasti dopo la disinstallazione:"; echo "$left"; fail=1; }
fi

[ "$fail" -eq 0 ] && echo "installazione: $count programmi con file .desktop valido; disinstallazione completa"
exit "$fail"
