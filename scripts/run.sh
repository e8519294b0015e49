#!/usr/bin/env bash
# Sets up the machine, builds the release configuration and starts the program.
# Without a display it starts a private X server so the window still opens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/release/bin/orvanta "$@"
fi
exec ./build/release/bin/orvanta "$@"
