#!/usr/bin/env bash
# Runs the stress tests for longer than the test command does: several quarvel-cli
# processes working in one library at once, and scans killed at random moments.
# Usage: scripts/stress.sh [SECONDS]   (each test keeps going that long; default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh >/dev/null
QUARVEL_STRESS_SECONDS=${1:-20} ctest --test-dir "$BUILD_DIR" -L stress --output-on-failure
