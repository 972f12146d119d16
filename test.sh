#!/usr/bin/env bash
# Builds Pomelu and runs the whole test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh
pomelu_install_packages
pomelu_build build
(cd build && ctest --output-on-failure -j "$(pomelu_jobs)")
