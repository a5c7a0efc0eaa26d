#!/usr/bin/env bash
# Builds the tests with ASan+UBSan and with TSan and runs them (the window host's GUI tests and
# the benchmarks are left to the release build). Expects scripts/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in asan tsan; do
  cmake --preset "$preset" -DCMAKE_DISABLE_FIND_PACKAGE_wxWidgets=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
