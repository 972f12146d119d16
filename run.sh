#!/usr/bin/env bash
# Builds the editor alone if needed, quietly (the compiler's output shows only when the build
# fails), and starts it in a window. Options pass through to the program (for instance
# --screen 720x1440, or --headless --script FILE). ./test.sh builds everything.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh
pomelu_install_packages
pomelu_build_quiet build pomelu
exec ./build/src/app/pomelu "$@"
