#!/usr/bin/env bash
# Remakes docs/screenshots/web_phone.png: the browser test at 844 x 390, device pixel ratio 3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
service="$root/build/release/server/velmora-highscore"
[[ -x "$service" ]] || service="$root/build/debug/server/velmora-highscore"
exec /usr/bin/python3 "$root/tests/web/browser_test.py" --service "$service" --page "$root/build/web" \
  --screenshot "$root/docs/screenshots/web_phone.png"
