#!/usr/bin/env bash
# Runs a command on the current X display with a window manager, so windows
# get real frames and the manager enforces their size hints.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
probe=
trap 'kill "$wm" ${probe:+"$probe"} 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1
done
# The manager announces itself before it takes new windows: a window mapped in
# between is never shown. A throwaway window that gets its frame proves the
# manager is ready.
xlogo -title tavrin-wm-probe -geometry 20x20 >/dev/null 2>&1 &
probe=$!
for _ in $(seq 100); do
  for id in $(xdotool search --name '^tavrin-wm-probe$' 2>/dev/null); do
    xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break 2
  done
  sleep 0.1
done
kill "$probe" 2>/dev/null || true
wait "$probe" 2>/dev/null || true
probe=
"$@"
