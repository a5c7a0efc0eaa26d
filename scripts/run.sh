#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts the test console on the built-in emulated bridge.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
exec build/release/bin/test "$@"
