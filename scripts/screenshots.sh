#!/usr/bin/env bash
# Takes the README's screenshots from the real app, offscreen, as on a 1080x1920 phone at
# 480 dpi: the app walks through its screens on a temporary library and saves each one.
# Usage: scripts/screenshots.sh [OUT_DIR]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh >/dev/null
out=${1:-docs/screenshots}
# A local advert account, so the advert window is in the pictures too.
QT_QPA_PLATFORM=offscreen QUARVEL_AD_ACCOUNT_ID=${QUARVEL_AD_ACCOUNT_ID:-screenshots} \
  "$BUILD_DIR/src/app/quarvel" --device 1080x1920@480 --screenshots "$out"
