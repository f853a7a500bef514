#!/usr/bin/env bash
# Builds everything and runs every test twice: a plain build, then a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. Between the two, the
# plain build is installed and packaged and used as an integrator would
# (tests/package/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh
jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  if [ "$preset" = default ]; then
    echo "== consumer test (install, CMake package, pkg-config, Debian packages)"
    tests/package/run.sh build/default
  fi
done
