#!/usr/bin/env bash
# Builds the core and CLI with ASan + UBSan and runs their tests.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo scripts/build.sh -DQUARVEL_SANITIZE=ON -DQUARVEL_BUILD_APP=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "${JOBS:-$(nproc)}"
