#!/usr/bin/env bash
# Builds Velmora once more with AddressSanitizer and UndefinedBehaviorSanitizer (into
# build-sanitize/) and runs there every test that starts no office. A finding ends the test
# process, so it fails the run. CI runs this after tools/test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cd "$top"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
source ./sanitizer-environment.sh
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" -LE office "$@"
