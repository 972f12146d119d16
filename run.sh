#!/usr/bin/env bash
# Builds Pomelu if needed and starts the editor in a window. Options pass through to the program
# (for instance --screen 720x1440, or --headless --script FILE).
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh
pomelu_install_packages
pomelu_build build >/dev/null
exec ./build/src/app/pomelu "$@"
