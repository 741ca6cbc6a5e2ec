#!/usr/bin/env bash
# Installs what is missing, builds, creates a demonstration installation when there is none,
# and starts the suite's menu. With --postgresql the demonstration's Ledora and LedoraStorico are
# schemas on a throwaway local PostgreSQL cluster (started here, stopped when the menu closes);
# by default they are folders of table files.
set -euo pipefail
server=0
case "${1:-}" in
  --postgresql) server=1 ;;
  "") ;;
  *) echo "Uso: scripts/demo.sh [--postgresql]" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$here/setup.sh"

velmora_install_packages
# Only what the demo starts: the programs and cassa-admin (target `programs`), as unity builds
# (a few sources compiled at once: the Qt headers read far fewer times); the tests and the
# benchmarks are built by scripts/test.sh. Should the unity build fail, the sources are
# compiled one by one.
build="${VELMORA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DVELMORA_UNITY=ON
cmake --build "$build" --target programs -- -j"$(nproc)" || {
  echo "Compilazione unificata non riuscita: compilo i sorgenti uno per uno." >&2
  cmake -S "$root" -B "$build" -G Ninja -DVELMORA_UNITY=OFF
  cmake --build "$build" --target programs -- -j"$(nproc)"
}
bin="$build/bin"

demo="${XDG_DATA_HOME:-$HOME/.local/share}/velmora/demo"
registry="${VELMORA_CONFIG_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/velmora}/aliases.ini"
if [ "$server" = 1 ]; then
  cluster="$(mktemp -d /tmp/vpg-XXXXXX)"
  trap 'bash "$here/postgres.sh" stop "$cluster" >/dev/null 2>&1 || true' EXIT
  conninfo="$(bash "$here/postgres.sh" start "$cluster" | tail -n 1)"
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/velmora/demo-postgresql"
  echo "Creo l'installazione dimostrativa sul server PostgreSQL ($conninfo), cartella locale $demo"
  # the cluster is new each time: so is the installation that points at it
  "$bin/cassa-admin" init --demo --force --server "$conninfo" "$demo"
elif [ ! -e "$demo/Ledora/IntestazioneAgenzia.db" ]; then
  echo "Creo l'installazione dimostrativa in $demo"
  "$bin/cassa-admin" init --demo "$demo"
else
  echo "Installazione dimostrativa già presente in $demo"
fi
if [ "$server" = 0 ] && ! grep -qF "PATH=$demo/Ledora" "$registry" 2>/dev/null; then
  # the registry points elsewhere: the programs would not find the demo
  echo "Attenzione: gli alias in $registry non indicano $demo." >&2
  echo "Per usare la dimostrazione: $bin/cassa-admin init --demo --force \"$demo\"" >&2
fi

if [ ! -x "$bin/menu" ]; then
  echo
  echo "Il programma menu non è ancora disponibile. L'installazione è in $demo:"
  echo "  Ledora         archivi, intestazione dell'agenzia e tabelle di riferimento"
  echo "  LedoraLocale   tabelle di lavoro della postazione"
  echo "  LedoraStorico  archivio storico con alcuni giorni di registrazioni"
  echo "Alias registrati in $registry"
  echo
  echo "Intestazione dell'agenzia:"
  "$bin/cassa-admin" header show | sed 's/^/  /'
  echo
  echo "Tabelle:"
  "$bin/cassa-admin" check | sed 's/^/  /'
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Nessuno schermo disponibile (DISPLAY e WAYLAND_DISPLAY sono vuote): i programmi non possono aprire le finestre." >&2
  echo "Per provarli senza schermo usare uno schermo virtuale:  xvfb-run scripts/demo.sh" >&2
  exit 1
fi
if [ "$server" = 1 ]; then
  "$bin/menu" # the cluster is stopped when the menu closes
else
  exec "$bin/menu"
fi
