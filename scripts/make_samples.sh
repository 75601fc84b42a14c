#!/usr/bin/env bash
# Writes a folder of sample recordings for the player with tools/recording_writer: groups over two
# days, four channels with voice and GPS, normal and alarm recordings, one group in per-channel
# files and one of D1 pictures. Nothing is written when the folder is already complete.
#   scripts/make_samples.sh <recording_writer> <folder>
set -euo pipefail
writer=$1
dir=$2
[ -f "$dir/.complete" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir"

rec() { # name, seconds, size, extra options...
  local name=$1 seconds=$2 size=$3
  shift 3
  "$writer" --version 0x300 --seconds "$seconds" --size "$size" --audio --gps "$@" \
    "$dir/$name.h264" >/dev/null
}

# Day one: a normal D1 recording, a back-door alarm and a recording in per-channel files.
rec QEL_20240102_083000_N0_01 20 704x576 --channels 4 --name CAR0001
rec QEL_20240102_091500_N0_03 10 352x288 --channels 4 --name CAR0001
for c in 1 2 3 4; do
  rec "QEL_20240102_101000_C${c}_01" 10 352x288 --channels 1 --name CAR0001
done
# Day two: a normal recording and a manual alarm.
rec QEL_20240103_140000_N0_01 15 352x288 --channels 4 --name CAR0002
rec QEL_20240103_143000_N0_05 10 352x288 --channels 4 --name CAR0002
touch "$dir/.complete"
