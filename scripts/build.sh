#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
GEN=()
command -v ninja >/dev/null && [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && GEN=(-G Ninja)
# QUARVEL_WERROR=ON in the environment turns warnings into errors (CI sets it).
WERROR=()
[ -n "${QUARVEL_WERROR:-}" ] && WERROR=(-DQUARVEL_WERROR="$QUARVEL_WERROR")
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${WERROR[@]}" "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
