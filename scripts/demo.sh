#!/usr/bin/env bash
# Installs what is missing, builds, creates a demonstration installation when there is none,
# and starts the suite's menu. With --postgresql the demonstration's Ledora and LedoraStorico are
# schemas on a local PostgreSQL cluster of its own: started here, stopped (not removed) when the
# menu closes, and started again with the same data next time. --reset makes the demonstration
# (and, with --postgresql, its cluster) afresh. By default Ledora and LedoraStorico are folders of
# table files.
set -euo pipefail
server=0
reset=0
for arg in "$@"; do
  case "$arg" in
    --postgresql) server=1 ;;
    --reset) reset=1 ;;
    *) echo "Uso: scripts/demo.sh [--postgresql] [--reset]" >&2; exit 2 ;;
  esac
done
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

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
demo="$data_home/velmora/demo"
[ "$server" = 1 ] && demo="$data_home/velmora/demo-postgresql"
registry="${VELMORA_CONFIG_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/velmora}/aliases.ini"

# A folder of this user's own with a short path: the header's DirBackUp holds 50 characters,
# and a server's socket path at most 107.
short_home() {
  local d="/var/tmp/velmora-$(id -u)"
  mkdir -p -m 711 "$d" 2>/dev/null || true
  if [ -L "$d" ] || [ ! -d "$d" ] || [ ! -O "$d" ]; then
    echo "La cartella $d non è di questo utente: la dimostrazione non la usa." >&2
    exit 1
  fi
  chmod 711 "$d"
  echo "$d"
}
# The closing's backup folder: beside the demonstration when its path fits the header's field.
backup="$demo/BackUp"
if [ "${#backup}" -gt 50 ]; then
  backup="$(short_home)/$(basename "$demo")/BackUp"
fi
mkdir -p -m 700 "$backup"

if [ "$server" = 1 ]; then
  cluster="$(short_home)/demo-pg"
  if [ "$reset" = 1 ]; then
    bash "$here/postgres.sh" stop "$cluster" >/dev/null 2>&1 || true
  fi
  fresh=1
  [ -f "$cluster/data/PG_VERSION" ] && fresh=0
  # the menu's end stops the server; its cluster, with the day's work, stays for the next run
  trap 'bash "$here/postgres.sh" halt "$cluster" >/dev/null 2>&1 || true' EXIT
  conninfo="$(bash "$here/postgres.sh" start "$cluster" | tail -n 1)"
  if [ "$fresh" = 1 ] || [ ! -e "$demo/LedoraLocale" ]; then
    echo "Creo l'installazione dimostrativa sul server PostgreSQL ($conninfo), cartella locale $demo"
    "$bin/cassa-admin" init --demo --force --server "$conninfo" --backup "$backup" "$demo"
  else
    echo "Installazione dimostrativa già presente sul server PostgreSQL ($conninfo), cartella locale $demo"
    # this workstation finds the demonstration again (another one may have been in use meanwhile)
    "$bin/cassa-admin" alias set Ledora --server "$conninfo" --schema ledora >/dev/null
    "$bin/cassa-admin" alias set LedoraStorico --server "$conninfo" --schema ledorastorico >/dev/null
    if ! grep -qF "PATH=$demo/LedoraLocale" "$registry" 2>/dev/null; then
      echo "Attenzione: l'alias LedoraLocale in $registry non indica $demo/LedoraLocale." >&2
      echo "Per rifare la dimostrazione da capo: scripts/demo.sh --postgresql --reset" >&2
    fi
  fi
elif [ "$reset" = 1 ] || [ ! -e "$demo/Ledora/IntestazioneAgenzia.db" ]; then
  echo "Creo l'installazione dimostrativa in $demo"
  "$bin/cassa-admin" init --demo --force --backup "$backup" "$demo"
else
  echo "Installazione dimostrativa già presente in $demo"
fi
# a demonstration made before the backup folder had to fit gets the folder chosen above
if [ "$("$bin/cassa-admin" header show | sed -n 's/^DirBackUp  *//p')" != "$backup" ]; then
  "$bin/cassa-admin" header set DirBackUp "$backup" >/dev/null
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
  "$bin/menu" # the server is stopped when the menu closes; --reset starts afresh
else
  exec "$bin/menu"
fi
