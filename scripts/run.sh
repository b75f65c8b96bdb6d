#!/usr/bin/env bash
# Builds the program and runs it in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# Quiet unless the build fails.
if ! cmake --build "$here/build" -j"$(nproc)" --target zeb >"$here/build/build.log" 2>&1; then
  cat "$here/build/build.log" >&2
  exit 1
fi
exec "$here/build/driver/zeb"
