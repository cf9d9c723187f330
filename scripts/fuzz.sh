#!/usr/bin/env bash
# Builds the fuzzers with clang (ASan + UBSan) and runs each for SECONDS (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
BUILD_DIR=build-fuzz CC=clang CXX=clang++ BUILD_TYPE=RelWithDebInfo scripts/build.sh \
  -DQUARVEL_BUILD_FUZZ=ON -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_APP=OFF -DQUARVEL_BUILD_CLI=OFF
status=0
shopt -s nullglob
for exe in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$exe")
  corpus=fuzz/corpus/${name%_fuzz}
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== $name for ${SECONDS_EACH}s"
  if ! "$exe" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$name-" "$work" > "build-fuzz/$name.log" 2>&1; then
    echo "$name FAILED:"; tail -n 60 "build-fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build-fuzz/$name.log" | tail -n 2
  fi
  rm -rf "$work"
done
exit $status
