#!/usr/bin/env bash
# Builds the project and runs its main job: haltcv's built-in demo on the
# simulated default chassis (arguments replace "demo", e.g. "show dom").
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target haltcv
if [ $# -eq 0 ]; then set -- demo; fi
exec ./build/default/tools/haltcv/haltcv "$@"
