#!/usr/bin/env bash
# Sets everything up, then runs every test. Tests that need X start their own private Xvfb
# with openbox, so this needs no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/check-layers.sh"
"$top/tools/setup.sh"
cd "$top/build"
# Tests against a real office under load can meet the office's own hiccups (it drops its
# connection now and then while it starts): a failed test binary gets up to two more runs,
# and every failure is still printed.
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" --repeat until-pass:3 "$@"
