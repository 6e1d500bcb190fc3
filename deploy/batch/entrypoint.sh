#!/usr/bin/env bash
# Entry of the velmora-batch image: one deck per index of a Kubernetes Indexed Job.
# The deck list is a text file on the shared volume, one path per line (relative paths are
# taken from the list's folder; empty lines and lines starting with # do not count).
#
#   VELMORA_DECK_LIST   the list (default /data/decks.txt)
#   VELMORA_OUTPUT      the shared output folder (default /data/out)
#   JOB_COMPLETION_INDEX  which deck, from 0 (Kubernetes sets it; default 0)
#   VELMORA_BATCH       the program (default velmora-batch on PATH)
# Further arguments go to velmora-batch as they are (--format MP4 --size 1280x720 ...).
set -euo pipefail

list=${VELMORA_DECK_LIST:-/data/decks.txt}
output=${VELMORA_OUTPUT:-/data/out}
index=${JOB_COMPLETION_INDEX:-0}
program=${VELMORA_BATCH:-velmora-batch}

case "$index" in
  ''|*[!0-9]*) echo "entrypoint: JOB_COMPLETION_INDEX must be a number, not '$index'" >&2; exit 2 ;;
esac
if [ ! -r "$list" ]; then
  echo "entrypoint: cannot read the deck list $list" >&2
  exit 2
fi

deck=$(grep -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' "$list" | sed -n "$((index + 1))p")
if [ -z "$deck" ]; then
  echo "entrypoint: the deck list $list has no entry $index" >&2
  exit 2
fi
case "$deck" in
  /*) ;;
  *) deck="$(dirname "$list")/$deck" ;;
esac

mkdir -p "$output"
# A pod is a machine without a desk: velmora-batch starts its own display.
unset DISPLAY WAYLAND_DISPLAY
exec "$program" --output "$output" "$@" -- "$deck"
