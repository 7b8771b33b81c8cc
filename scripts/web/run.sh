#!/usr/bin/env bash
# make web-run: serves build/web with the highscore service (same origin as the scores) on
# loopback, or on the address given in VELMORA_LISTEN (e.g. 0.0.0.0 to reach it from a phone on
# the same network), and prints the address to open. Stops with Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
service="$root/build/release/server/velmora-highscore"
data="$root/build/web-run-data"
port=${VELMORA_PORT:-8080}
mkdir -p "$data"
args=(--web "$root/build/web" --data-dir "$data" --port "$port")
if [[ -n "${VELMORA_LISTEN:-}" ]]; then
  args+=(--listen "$VELMORA_LISTEN")
fi
echo "web: open http://127.0.0.1:$port/ (Ctrl-C stops the service)"
exec "$service" "${args[@]}"
