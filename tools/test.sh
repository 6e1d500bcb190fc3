#!/usr/bin/env bash
# Sets everything up, then runs every test. Tests that need X start their own private Xvfb
# with openbox, so this needs no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cd "$top/build"
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" "$@"
