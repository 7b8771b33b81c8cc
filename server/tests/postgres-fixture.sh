#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL server for the highscore service's tests, on loopback,
# with its data in a fresh temporary directory.
#
#   postgres-fixture.sh start STATE_DIR   writes STATE_DIR/port once the server accepts
#                                         connections (superuser "velmora", no password), or
#                                         STATE_DIR/unavailable with the reason when no
#                                         PostgreSQL server is installed
#   postgres-fixture.sh stop STATE_DIR    stops it and removes its data
#
# PostgreSQL refuses to run as root, so as root the server runs as the "postgres" user (made by
# Debian's package) or, failing that, as "nobody".
set -euo pipefail

command=${1:?usage: postgres-fixture.sh start|stop STATE_DIR}
state=${2:?usage: postgres-fixture.sh start|stop STATE_DIR}

as_server_user() {
  if [[ $(id -u) -ne 0 ]]; then
    "$@"
  elif command -v runuser >/dev/null; then
    runuser -u "$server_user" -- "$@"
  else
    su "$server_user" -s /bin/sh -c "$(printf '%q ' "$@")"
  fi
}

pick_server_user() {
  server_user=$(id -un)
  if [[ $(id -u) -eq 0 ]]; then
    if id postgres >/dev/null 2>&1; then server_user=postgres; else server_user=nobody; fi
  fi
}

stop_server() {
  [[ -f "$state/datadir" ]] || return 0
  local datadir bindir
  datadir=$(cat "$state/datadir")
  bindir=$(cat "$state/bindir")
  pick_server_user
  if [[ -f "$datadir/data/postmaster.pid" ]]; then
    as_server_user "$bindir/pg_ctl" -D "$datadir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$datadir"
  rm -f "$state/datadir" "$state/bindir" "$state/port"
}

case "$command" in
  start)
    mkdir -p "$state"
    stop_server  # a server left over from an interrupted run
    rm -f "$state/unavailable"
    bindir=""
    # VELMORA_TEST_POSTGRES_BINDIR picks one installation; by default the newest of Debian's.
    candidates=${VELMORA_TEST_POSTGRES_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r)}
    for candidate in $candidates; do
      if [[ -x "$candidate/initdb" && -x "$candidate/pg_ctl" && -x "$candidate/postgres" ]]; then
        bindir=$candidate
        break
      fi
    done
    if [[ -z "$bindir" && -z "${VELMORA_TEST_POSTGRES_BINDIR:-}" ]] && command -v pg_ctl >/dev/null && command -v initdb >/dev/null; then
      bindir=$(dirname "$(command -v pg_ctl)")
    fi
    if [[ -z "$bindir" ]]; then
      echo "no PostgreSQL server found (initdb and pg_ctl, from Debian's postgresql package)" \
        >"$state/unavailable"
      exit 0
    fi
    pick_server_user
    datadir=$(mktemp -d /tmp/velmora-highscore-pg.XXXXXX)
    echo "$datadir" >"$state/datadir"
    echo "$bindir" >"$state/bindir"
    mkdir -p "$datadir/socket"
    if [[ $(id -u) -eq 0 ]]; then chown -R "$server_user" "$datadir"; fi
    as_server_user "$bindir/initdb" -D "$datadir/data" -U velmora --auth=trust -E UTF8 \
      --no-locale --no-sync >"$datadir/initdb.log" 2>&1 || {
      cat "$datadir/initdb.log" >&2
      exit 1
    }
    # A few tries on random high ports, in case one is taken.
    for attempt in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 30000))
      if as_server_user "$bindir/pg_ctl" -D "$datadir/data" -l "$datadir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $datadir/socket -c fsync=off \
            -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
        start >/dev/null 2>&1; then
        echo "$port" >"$state/port"
        exit 0
      fi
      echo "postgres-fixture: start on port $port failed (try $attempt)" >&2
    done
    cat "$datadir/server.log" >&2 || true
    exit 1
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: postgres-fixture.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
