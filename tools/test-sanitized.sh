#!/usr/bin/env bash
# Builds the tests that start no office once more with sanitizers and runs them there. A finding
# ends the test process, so it fails the run. CI runs this after tools/test.sh, once for each:
#   tools/test-sanitized.sh [ctest option]...          AddressSanitizer and UndefinedBehaviorSanitizer, build-sanitize/
#   tools/test-sanitized.sh thread [ctest option]...   ThreadSanitizer, build-tsan/
# Only those tests' binaries and what they need are built (target velmora_tests_without_office).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cd "$top"
sanitize=ON
folder=build-sanitize
if [ "${1:-}" = thread ]; then
  sanitize=thread
  folder=build-tsan
  shift
fi
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$sanitize" >/dev/null
cmake --build "$folder" -j"$(nproc)" --target velmora_tests_without_office
cd "$folder"
source ./sanitizer-environment.sh
ctest --output-on-failure -j"${VELMORA_TEST_JOBS:-4}" -LE office "$@"
