#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and trials.
#
#   postgres.sh start DIR   makes (or restarts) a cluster in DIR, reachable only through a Unix
#                           socket in DIR, with a login role `velmora` (not a superuser) owning a
#                           database `velmora`; prints one line, the conninfo to reach it.
#   postgres.sh stop DIR    stops that cluster and removes it (and DIR, when nothing else is left).
#   postgres.sh halt DIR    stops the server and keeps the cluster with its data: the next
#                           `start` brings it back as it was.
#   postgres.sh crash DIR   stops the server at once, as a crash would (pg_ctl stop -m immediate),
#                           keeping the cluster: the next `start` brings it back (fault trials).
#
# Both are idempotent. Run as root, the server runs as the `postgres` user (through runuser), who
# then owns DIR; otherwise it runs as the calling user. Authentication is `trust`: the cluster is
# for throwaway use on this machine only and listens on no TCP address.
set -euo pipefail

# the caller's own defaults must not redirect any of the commands below
unset PGDATA PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGSERVICE PGOPTIONS || true

readonly PG_PORT=5432
readonly ROLE=velmora
readonly DATABASE=velmora

die() {
  echo "postgres.sh: $*" >&2
  exit 1
}

usage() {
  die "uso: postgres.sh start|stop|halt|crash CARTELLA"
}

pg_bin_dir() {
  if [ -n "${VELMORA_PG_BIN:-}" ]; then
    echo "$VELMORA_PG_BIN"
    return
  fi
  if [ -x /usr/lib/postgresql/15/bin/initdb ]; then
    echo /usr/lib/postgresql/15/bin
    return
  fi
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ]; then
      echo "$d"
      return
    fi
  done
  if command -v initdb >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
    return
  fi
  die "non trovo i programmi del server PostgreSQL (initdb, pg_ctl): installare il pacchetto postgresql."
}

# Runs a command as the server's user.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

[ $# -eq 2 ] || usage
cmd="$1"
dir_arg="$2"
[ -n "$dir_arg" ] || usage

case "$dir_arg" in
  /*) dir="$dir_arg" ;;
  *) dir="$PWD/$dir_arg" ;;
esac
dir="${dir%/}"
data="$dir/data"
log="$dir/server.log"
socket="$dir/.s.PGSQL.$PG_PORT"

bin="$(pg_bin_dir)"
conninfo="host=$dir port=$PG_PORT dbname=$DATABASE user=$ROLE"

running() {
  [ -f "$data/PG_VERSION" ] && as_server "$bin/pg_ctl" status -D "$data" >/dev/null 2>&1
}

superuser_sql() {
  "$bin/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$dir" -p "$PG_PORT" -U postgres -d postgres "$@"
}

start() {
  # the socket's path, with its terminating zero, must fit the 108 bytes of sun_path
  if [ "${#socket}" -gt 107 ]; then
    die "la cartella $dir è troppo lunga per il socket del server (${#socket} caratteri su 107 ammessi): sceglierne una più corta."
  fi
  case "$dir" in
    *[[:space:]\'\"\\]*)
      die "la cartella $dir contiene spazi o virgolette: sceglierne una senza." ;;
  esac
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    die "manca l'utente di sistema postgres: installare il pacchetto postgresql."
  fi

  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir"
  fi
  chmod 700 "$dir"
  if ! as_server test -w "$dir"; then
    die "l'utente del server non può scrivere in $dir (una cartella sopra non gli è accessibile?)."
  fi

  if ! running; then
    if [ ! -f "$data/PG_VERSION" ]; then
      rm -rf "$data"
      if ! as_server "$bin/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C \
        --no-sync >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        die "creazione del cluster in $data non riuscita (initdb)."
      fi
      rm -f "$dir/initdb.log"
      # throwaway cluster: no TCP, one socket in its own folder, no waits for the disk; a commit
      # still reaches the operating system before it is confirmed, so a server stopped at once
      # (crash) keeps every transaction it confirmed, as the fault trials require
      cat >>"$data/postgresql.conf" <<EOF

# throwaway cluster of postgres.sh
listen_addresses = ''
unix_socket_directories = '$dir'
port = $PG_PORT
fsync = off
synchronous_commit = on
full_page_writes = off
max_connections = 60
shared_buffers = 64MB
EOF
    fi
    if ! as_server "$bin/pg_ctl" start -D "$data" -l "$log" -w -t 60 -s >/dev/null 2>&1; then
      tail -n 20 "$log" >&2 2>/dev/null || true
      die "avvio del server in $data non riuscito (pg_ctl start)."
    fi
  fi

  local tries=0
  until "$bin/pg_isready" -q -h "$dir" -p "$PG_PORT" -d postgres; do
    tries=$((tries + 1))
    if [ $tries -ge 60 ]; then
      die "il server in $dir non risponde."
    fi
    sleep 0.5
  done

  if [ "$(superuser_sql -c "SELECT 1 FROM pg_roles WHERE rolname = '$ROLE'")" != "1" ]; then
    superuser_sql -c "CREATE ROLE $ROLE LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE" >/dev/null ||
      die "creazione del ruolo $ROLE non riuscita."
  fi
  if [ "$(superuser_sql -c "SELECT 1 FROM pg_database WHERE datname = '$DATABASE'")" != "1" ]; then
    superuser_sql -c "CREATE DATABASE $DATABASE OWNER $ROLE" >/dev/null ||
      die "creazione del database $DATABASE non riuscita."
  fi
  "$bin/psql" -X -q -A -t -h "$dir" -p "$PG_PORT" -U "$ROLE" -d "$DATABASE" -c 'SELECT 1' \
    >/dev/null || die "il database $DATABASE in $dir non accetta il ruolo $ROLE."
  echo "$conninfo"
}

stop() {
  if [ ! -d "$dir" ]; then
    return 0
  fi
  if [ -f "$data/PG_VERSION" ]; then
    if running; then
      if ! as_server "$bin/pg_ctl" stop -D "$data" -m fast -w -t 30 -s >/dev/null 2>&1; then
        as_server "$bin/pg_ctl" stop -D "$data" -m immediate -w -t 30 -s >/dev/null 2>&1 ||
          die "arresto del server in $data non riuscito."
      fi
    fi
    rm -rf "$data"
  elif [ -e "$data" ]; then
    die "$data non è un cluster PostgreSQL: lo lascio com'è."
  fi
  rm -f "$log" "$dir/initdb.log" "$socket" "$socket.lock"
  rmdir "$dir" 2>/dev/null || true
}

halt() {
  if running; then
    if ! as_server "$bin/pg_ctl" stop -D "$data" -m fast -w -t 30 -s >/dev/null 2>&1; then
      die "arresto del server in $data non riuscito."
    fi
  fi
}

crash() {
  if running; then
    as_server "$bin/pg_ctl" stop -D "$data" -m immediate -w -t 30 -s >/dev/null 2>&1 ||
      die "arresto immediato del server in $data non riuscito."
  fi
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  halt) halt ;;
  crash) crash ;;
  *) usage ;;
esac
