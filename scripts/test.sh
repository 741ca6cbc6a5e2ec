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
# every source compiled on its own, also in a tree scripts/demo.sh built as unity builds
VELMORA_CMAKE_ARGS="${VELMORA_CMAKE_ARGS:-} -DVELMORA_UNITY=OFF"
velmora_build
export QT_QPA_PLATFORM=offscreen
build="${VELMORA_BUILD_DIR:-$root/build}"

# The tests run with a temporary folder of their own, fresh for every run, in the build folder:
# whatever a test, a killed child or a crash trial leaves behind is found there afterwards.
# TMPDIR names it through a short link, since the installations the tests make lie inside it
# and the header's backup folder (DirBackUp) holds at most 50 characters.
tests_tmp="$build/test-tmp"
rm -rf "$tests_tmp"
mkdir -p "$tests_tmp"
tests_tmp_link="$(mktemp -u /tmp/vt-XXXXXX)"
ln -s "$tests_tmp" "$tests_tmp_link"
trap 'rm -f "$tests_tmp_link"' EXIT
export TMPDIR="$tests_tmp_link"

# The tests of the store's server engine run on a throwaway PostgreSQL cluster of their own,
# in a short folder (its socket's path must stay within 107 characters), stopped and removed
# on exit whatever the tests did. A server named in VELMORA_PG_CONNINFO beforehand is used
# instead. With VELMORA_PG_REQUIRED=1 those tests fail rather than skip without a server.
if [ -z "${VELMORA_PG_CONNINFO:-}" ]; then
  pg_dir="$(mktemp -d /tmp/vpg-XXXXXX)"
  trap 'rm -f "$tests_tmp_link"; "$here/postgres.sh" stop "$pg_dir" || echo "Il server PostgreSQL dei test in $pg_dir non si è fermato." >&2' EXIT
  VELMORA_PG_CONNINFO="$("$here/postgres.sh" start "$pg_dir")"
  export VELMORA_PG_CONNINFO
fi
export VELMORA_PG_REQUIRED=1

status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" || status=$?
# the crash trials' summaries (trials, kills, registrations checked, half-written)
grep -h '^[0-9]*: RELIABILITY\|^RELIABILITY' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sed 's/^[0-9]*: //' || true

# Nothing of the suite may be left in the temporary folder (Qt's own runtime folder, made when
# XDG_RUNTIME_DIR is not set, is not the suite's).
left="$(find "$tests_tmp" -mindepth 1 -maxdepth 1 ! -name 'runtime-*' | sort)"
if [ -n "$left" ]; then
  echo "Nella cartella temporanea dei test ($tests_tmp) è rimasto:" >&2
  while IFS= read -r entry; do
    echo "  ${entry#"$tests_tmp"/}" >&2
    if [ -d "$entry" ]; then
      find "$entry" -mindepth 1 -maxdepth 2 | sed "s|^$tests_tmp/|    |" | head -n 20 >&2
    fi
  done <<< "$left"
  status=1
fi
exit $status
