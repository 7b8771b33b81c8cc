#!/usr/bin/env bash
# Regenerates the committed content under assets/ with the generators in tools/.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "assets: no generators yet" >&2
