#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$here/setup.sh"

velmora_install_packages
velmora_build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${VELMORA_BUILD_DIR:-$root/build}" --output-on-failure -j"$(nproc)" "$@"
