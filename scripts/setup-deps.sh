#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Does nothing when they are all present, so it is cheap to run before every build.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libyaml-cpp-dev libcli11-dev nlohmann-json3-dev libfmt-dev
  libedit-dev libi2c-dev libgpiod-dev dpkg-dev file lintian help2man
  doxygen libjs-jquery  # the API reference (cmake/api_doc.cmake) and its package
  libcpp-httplib-dev  # haltcv export (HTTP server)
  prometheus          # haltcv export tests: promtool and a real scraping server
  python3-jsonschema  # haltcv export tests: /openconfig against its JSON Schema
  valgrind  # scripts/profile-quiet-poll.sh (callgrind)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
