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
    (cd "$root" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | grep 'error:' | cut -d: -f1 | sort -u) >&2 || true
    echo "Formattazione: i file qui sopra non seguono .clang-format (clang-format -i FILE)." >&2
    exit 1
  fi
  VELMORA_CMAKE_ARGS="${VELMORA_CMAKE_ARGS:-} -DVELMORA_WERROR=ON"
fi
velmora_build
export QT_QPA_PLATFORM=offscreen
build="${VELMORA_BUILD_DIR:-$root/build}"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" || status=$?
# the crash trials' summaries (trials, kills, registrations checked, half-written)
grep -h '^[0-9]*: RELIABILITY\|^RELIABILITY' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sed 's/^[0-9]*: //' || true
exit $status
