#!/usr/bin/env bash
# The browser test (tests/web/browser_test.py) against the debug build's highscore service and the
# page in build/web; its screenshot goes to build/web-test/ (docs/screenshots/web_phone.png is
# remade by scripts/web/screenshot.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
service="$root/build/debug/server/velmora-highscore"
[[ -x "$service" ]] || service="$root/build/release/server/velmora-highscore"
mkdir -p "$root/build/web-test"
# The sanitised service reports its own leaks at exit; they are not this test's subject.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec /usr/bin/python3 "$root/tests/web/browser_test.py" --service "$service" --page "$root/build/web" \
  --screenshot "$root/build/web-test/web_phone.png"
