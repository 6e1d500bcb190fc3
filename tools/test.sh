#!/usr/bin/env bash
# Sets everything up, then runs every test once. Tests that need X start their own private Xvfb
# with openbox, so this needs no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/check-layers.sh"
"$top/tools/setup.sh"
cd "$top/build"
# Tests that start an office hold one of the "office" slots while they run. Their shows mostly
# wait in real time, so two fit on two cores (measured: the whole suite passed pinned to two
# cores with two slots, in 16 minutes against 30 with one); more offices than half the cores
# starve their starts.
cores=$(nproc)
slots=${VELMORA_OFFICE_SLOTS:-$(( cores < 2 ? 1 : (cores < 4 ? 2 : (cores / 2 > 3 ? 3 : cores / 2)) ))}
cat > resources.json <<JSON
{"version": {"major": 1, "minor": 0},
 "local": [{"office": [{"id": "0", "slots": $slots}]}]}
JSON
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" --resource-spec-file resources.json "$@"
