#!/usr/bin/env bash
# Sets up the machine, builds the release program and starts it. Only the
# program's own targets are built (the host, the engine and the app library);
# the tests and benchmarks are scripts/test.sh's business. Without a display
# it starts a private X server so the window still opens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvanta
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/release/bin/orvanta "$@"
fi
exec ./build/release/bin/orvanta "$@"
