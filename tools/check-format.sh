#!/usr/bin/env bash
# Checks C++ against .clang-format without changing anything.
#   tools/check-format.sh                  every C++ file of src/, tools/, tests/ and bench/, whole
#   tools/check-format.sh FILE...          those files, whole
#   tools/check-format.sh --changed [REV]  only the lines changed since REV (default HEAD)
#   tools/check-format.sh --staged         only the lines staged for the next commit
# Prints what would change (per file its count of lines, or for changed lines the diff), then a
# total; exits 1 if anything would change. `clang-format -i FILE` applies the style to a file.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (tools/debian-packages.txt)"; exit 2; }

if [ "${1:-}" = --changed ] || [ "${1:-}" = --staged ]; then
  if [ "$1" = --staged ]; then range=(--cached); else range=("${2:-HEAD}"); fi
  # clang-format-diff formats only the lines the diff touches (reading the files as they are now).
  fix=$(git diff -U0 --no-color "${range[@]}" -- src tools tests bench |
        clang-format-diff -p1 -regex '.*\.(cpp|h)' || true)
  lines=$(grep -c '^-[^-]' <<<"$fix" || true)
  [ -n "$fix" ] && echo "$fix"
  echo "check-format: $lines changed lines differ from .clang-format"
  [ "$lines" -eq 0 ]
  exit
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files src tools tests bench | grep -E '\.(cpp|h)$')
fi
status=0
total=0
for file in "${files[@]}"; do
  lines=$(clang-format --style=file "$file" | diff "$file" - | grep -c '^<' || true)
  if [ "$lines" -gt 0 ]; then
    echo "$file: $lines lines differ from .clang-format"
    total=$((total + lines))
    status=1
  fi
done
echo "check-format: ${#files[@]} files, $total lines differ"
exit $status
