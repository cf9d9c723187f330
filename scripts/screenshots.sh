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

# The scan and library screens as the app's window tests walk them (offscreen, a real
# JPEG through the scan steps, a photo of a sheet on a desk in the Corners step, a seeded
# library, a search of a little library with recognised texts, a document's pages being
# rearranged); they save a picture of each step.
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tests/app/quarvel_app_tests" \
  --gtest_filter='ScanWindow.OnePageWalksThroughTheVisibleControlsIntoTheLibrary:ScanWindow.MultiPageAndPhotoScreensLoadAndTakeAPicture:*CornersWindow.*/phone_one_page:*LibraryWindow.HomeDocumentsFolderDocumentRenameAndBack/*:*LibraryWindow.FolderManagementCreatesAFolderAndScrollsToIt/*:TextSearchWindow.TheFoldersScreenSearchesTheLibraryByTextAndName:PageWindow.ToolsPagesDragTurnDeleteAddAndDone' >/dev/null
shots="$BUILD_DIR/tests/app/screenshots"
for name in scan_2_corners scan_3_crop scan_5_magic_filter save_3_named photo_2_recipe multi_3_stored \
            library_phone_1_documents library_phone_2_files library_phone_3_file_view library_phone_6_manage \
            search page_manager; do
  cp "$shots/$name.png" "$out/$name.png"
done
