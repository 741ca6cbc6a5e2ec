#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$here/setup.sh"

velmora_install_packages
if [ -n "${CI:-}" ]; then
  # every C++ file of the repository formatted as .clang-format says
  unformatted=$(cd "$root" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep -c 'error:' || true)
  if [ "$unformatted" != "0" ]; then
    (cd "$root" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep 'error:' | cut -d: -f1 | sort -u) >&2
    echo "Formattazione: i file qui sopra non seguono .clang-format (clang-format -i FILE)." >&2
    exit 1
  fi
  VELMORA_CMAKE_ARGS="${VELMORA_CMAKE_ARGS:-} -DVELMORA_WERROR=ON"
fi
velmora_build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${VELMORA_BUILD_DIR:-$root/build}" --output-on-failure -j"$(nproc)" "$@"
