#!/usr/bin/env bash
# Sets everything up, then starts Velmora.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
exec "$top/tools/with-display.sh" "$top/build/bin/velmora"
