#!/usr/bin/env bash
# CI's fuzz step: every harness for about a minute from its corpus, with
# fixed seeds so that a run can be repeated; fails on any finding.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
FUZZ_SEED=${FUZZ_SEED:-1} exec "$here/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
