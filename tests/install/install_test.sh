#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs: the programs and
# cassa-admin in bin, the help where the programs look for it, the icon, and one valid .desktop
# file per installed program whose Exec names the installed program.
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

[ "$fail" -eq 0 ] && echo "installazione: $count programmi con file .desktop valido"
exit "$fail"
