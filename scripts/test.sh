#!/usr/bin/env bash
# Builds everything and runs all tests. Extra arguments go to CMake, e.g.
# scripts/test.sh -DZEB_SANITIZE=ON with BUILD_DIR=build-san.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
