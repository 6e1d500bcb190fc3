#!/usr/bin/env bash
# Sets everything up, then runs every test once. Tests that need X start their own private Xvfb
# with openbox, so this needs no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/check-layers.sh"
"$top/tools/setup.sh"
cd "$top/build"
# Tests that start an office hold one of the "office" slots while they run: an office needs
# about two cores to start and play a show within its time-outs.
cores=$(nproc)
slots=${VELMORA_OFFICE_SLOTS:-$(( cores / 2 < 1 ? 1 : (cores / 2 > 3 ? 3 : cores / 2) ))}
cat > resources.json <<JSON
{"version": {"major": 1, "minor": 0},
 "local": [{"office": [{"id": "0", "slots": $slots}]}]}
JSON
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" --resource-spec-file resources.json "$@"
