#!/usr/bin/env bash
# Sets up a fresh machine, builds the test console and qbscript (nothing else: no tests,
# benchmarks or fuzz targets), and starts the console on the built-in emulated bridge.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target console_app qbscript
exec build/release/bin/test "$@"
