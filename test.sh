#!/usr/bin/env bash
# Builds Pomelu and runs the whole test suite through CTest, then runs the tests of the threaded
# parts once more in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh
pomelu_install_packages
pomelu_build build
(cd build && ctest --output-on-failure -j "$(pomelu_jobs)")

# The threaded parts (quarter compression and inflation, page storage) under ThreadSanitizer.
POMELU_TSAN_TESTS=(src/projects/project_format_test src/engine/platform_test)
pomelu_build_targets build-tsan "-DPOMELU_TSAN=ON -DPOMELU_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  project_format_test platform_test
for t in "${POMELU_TSAN_TESTS[@]}"; do
  echo "ThreadSanitizer: $t"
  TSAN_OPTIONS="halt_on_error=1" "build-tsan/$t" --gtest_brief=1
done
