#!/usr/bin/env bash
# Checks that every #include in src/ names its own folder or one below it in the layer order
# (README, "Layout"). Prints each include that reaches up or sideways; exits 1 if there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Top to bottom.
layers=(app wizard slideshow convert recorder audio controls settings common resources platform)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
cd "$top/src"
for dir in *; do
  [ -d "$dir" ] || continue
  if [ -z "${rank[$dir]+set}" ]; then
    echo "src/$dir: a folder that is not in the layer order"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^/">]+)\/.*/\1/' <<<"$text")
    [ -n "${rank[$target]+set}" ] || continue
    if [ "${rank[$target]}" -lt "${rank[$dir]}" ]; then
      echo "src/$file:$line: $dir includes $target, a layer above it:$text"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "$dir" || true)
done
# A relative include would slip past the folder names above.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\.\.?/' . ; then
  echo "src/: includes above name a relative path; name the folder from src/ instead"
  status=1
fi
[ $status -eq 0 ] && echo "layer order: every include of src/ names its own folder or one below it"
exit $status
