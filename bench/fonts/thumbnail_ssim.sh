#!/usr/bin/env bash
# Slide 1 of each deck as velmora-batch records it, against the thumbnail the deck's own editor
# stored (docProps/thumbnail.jpeg): the last frame before slide 2 (or before the end screen),
# scaled to the thumbnail's size, compared in grey (ffmpeg's SSIM). One line per deck.
# Usage: thumbnail_ssim.sh <velmora-batch> <work folder> DECK...
set -euo pipefail
batch=$1 work=$2
shift 2
mkdir -p "$work"
for deck in "$@"; do
  name=$(basename "$deck")
  thumb="$work/$name.thumb.jpg"
  unzip -p "$deck" docProps/thumbnail.jpeg >"$thumb"
  read -r tw th < <(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$thumb" | tr , ' ')
  out="$work/$name.d"
  rm -rf "$out"; mkdir -p "$out"
  "$batch" --format MKV --quality 100 --size $((tw * 4))x$((th * 4)) --fps 10 --mode interval --interval 4 \
    --chapters --timeout 60 --output "$out" "$deck" >"$out/batch.log" 2>&1 || { echo "$name record-failed"; continue; }
  video=$(ls "$out"/*.mkv)
  # slide 2's chapter starts where the recorder saw it appear; a one-slide deck ends its show
  next=$(ffprobe -v error -show_entries chapter=start_time -of csv=p=0 "$video" | sed -n 2p)
  last="$out/last.png"
  if [ -n "$next" ]; then
    rm -f "$last"   # the last frame before slide 2 is slide 1's
  else
    # a one-slide deck ends on the end screen, the recording's last frame: take the last one
    # before it that differs from it
    next=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
    ffmpeg -v error -y -sseof -0.2 -i "$video" -update 1 "$last"
  fi
  rm -rf "$out/tail"; mkdir -p "$out/tail"
  ffmpeg -v error -y -ss "$(awk -v t="$next" 'BEGIN{printf "%.3f", (t > 2 ? t - 2 : 0)}')" -t "$(awk -v t="$next" 'BEGIN{printf "%.3f", (t > 2 ? 2 : t)}')" \
    -i "$video" -fps_mode passthrough "$out/tail/%04d.png"
  for frame in $(ls -r "$out/tail"/*.png); do
    if [ ! -e "$last" ] || [ "$(compare -metric AE -fuzz 8% "$frame" "$last" null: 2>&1 || true)" != "0" ]; then
      ffmpeg -v error -y -i "$frame" -vf "scale=${tw}:${th}:flags=area" "$out/slide1.png"
      break
    fi
  done
  at="$(basename "$frame") of the 2 s before ${next} s"
  ssim=$(ffmpeg -v info -i "$out/slide1.png" -i "$thumb" -lavfi "[0]format=gray[a];[1]format=gray[b];[a][b]ssim" -f null - 2>&1 |
         sed -n 's/.*All:\([0-9.]*\).*/\1/p')
  echo "$name $ssim (frame $at)"
done
