#!/usr/bin/env bash
# Sets up, builds and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null
if [ -x build/src/app/quarvel ]; then
  exec build/src/app/quarvel "$@"
fi
exec build/src/cli/quarvel-cli "${@:---help}"
