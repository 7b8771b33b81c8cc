#!/usr/bin/env bash
# Plays the release build. The highscore service runs beside it on loopback with its embedded
# store, so names, uploads and the privacy page work out of the box; it stops when the game exits.
set -euo pipefail
cd "$(dirname "$0")/.."
game=build/release/velmora
server=$(find build/release -name velmora-highscore -type f -perm -u+x 2>/dev/null | head -n 1)
data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora"

if [[ -z "${VELMORA_HIGHSCORE_URL:-}" && -n "$server" ]]; then
  mkdir -p "$data/highscore"
  out=$(mktemp)
  "$server" --data-dir "$data/highscore" --bind 127.0.0.1 --port 0 >"$out" 2>>"$data/highscore/service.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; rm -f "$out"' EXIT
  for _ in $(seq 1 100); do
    grep -q '^listening ' "$out" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  address=$(sed -n 's/^listening \([0-9.]*:[0-9]*\).*/\1/p' "$out" | head -n 1)
  if [[ -n "$address" ]]; then
    export VELMORA_HIGHSCORE_URL="http://$address" VELMORA_PRIVACY_URL="http://$address"
    echo "highscore service on $VELMORA_HIGHSCORE_URL"
  else
    echo "highscore service did not start; playing offline (see $data/highscore/service.log)" >&2
  fi
fi
"$game" "$@"
