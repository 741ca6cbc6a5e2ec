#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, test and run, only those missing.
# Sourced by demo.sh and test.sh; can be run on its own too.
set -euo pipefail

VELMORA_PACKAGES=(
  cmake ninja-build g++ clang-format
  qt6-base-dev libqt6sql6-sqlite sqlite3 libsqlite3-dev qt6-serialport-dev
  libzip-dev libjpeg-dev fonts-liberation qt6-translations-l10n
  postgresql libpq-dev pkg-config
  xvfb xdotool imagemagick openbox socat poppler-utils desktop-file-utils zip unzip
  libxlsxwriter-dev python3-openpyxl p7zip-full libarchive-tools
)

velmora_install_packages() {
  local missing=() p
  for p in "${VELMORA_PACKAGES[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installo i pacchetti mancanti: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Servono i permessi di root per installare: ${missing[*]} (sudo non è disponibile)." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds the whole tree with Ninja into build/ (or $VELMORA_BUILD_DIR).
velmora_build() {
  local src build
  src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${VELMORA_BUILD_DIR:-$src/build}"
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$build" -G Ninja ${VELMORA_CMAKE_ARGS:-}
  cmake --build "$build" -- -j"$(nproc)"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  velmora_install_packages
fi
