#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Safe to run again: when everything is there already it does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config git clang-format-14
  # core
  zlib1g-dev libopencv-dev libqpdf-dev libjpeg-dev libturbojpeg0-dev libwebp-dev
  libicu-dev
  # text recognition and its language data; the full-text index
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd libsqlite3-dev
  # CLI: JSON and command-line options
  nlohmann-json3-dev libcli11-dev
  # app: Qt 6 Quick, Controls 2, Multimedia, Concurrent, Test, SVG
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtqml-workerscript qml6-module-qtmultimedia qml6-module-qtquick-shapes
  qml6-module-qttest qml6-module-qtcore
  # the file dialog's own implementation, where the platform has no native one
  qml6-module-qt-labs-folderlistmodel
  fonts-liberation2 fonts-dejavu-extra
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev qpdf poppler-utils locales
  # drawing pages of text with real fonts for the recognition tests
  libfreetype-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
