#!/usr/bin/env bash
# Builds Pomelu and runs the whole test suite through CTest, then runs the tests of the threaded
# parts once more in a ThreadSanitizer build, the engine and the GIF reader under AddressSanitizer
# with LeakSanitizer, and the fuzz targets for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh
pomelu_install_packages
pomelu_build build
(cd build && ctest --output-on-failure -j "$(pomelu_jobs)")

# The threaded parts (quarter compression and inflation, picture conversion, page storage,
# saving and opening, the GIF workers, the fill workers, the headless driver's wait for them)
# under ThreadSanitizer.
pomelu_build_targets build-tsan "-DPOMELU_TSAN=ON -DPOMELU_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  format_test platform_test gif_test fill_test frontend_test editor_test sdl_frontend_test
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/cmake/tsan.supp"
echo "ThreadSanitizer: file format, platform and the headless driver"
build-tsan/src/format/format_test --gtest_brief=1
build-tsan/src/engine/platform_test --gtest_brief=1
build-tsan/src/engine/frontend_test --gtest_brief=1
echo "ThreadSanitizer: GIF decode and encode workers"
build-tsan/src/gif/gif_test --gtest_brief=1
echo "ThreadSanitizer: the fill kernel's workers"
build-tsan/src/fill/fill_test --gtest_brief=1
echo "ThreadSanitizer: page storage, page window, the read-ahead, saving and opening, the paint bucket, the colour file, thumbnails, the project list, duplicating, the file watch, the session, the import"
build-tsan/src/app/editor_test --gtest_brief=1 \
  --gtest_filter='PageStorage.*:PageWindow.*:PageReadAhead.*:Project.*:ProjectIo.*:ProjectList.*:PageOrder.*:RoundTrip.*:OldProjects*:PaintBucket.*:Pen.*:Picker.*:PageStrip.*:MainThreadFiles.*:Import.*:UnsavedWork.*:ProjectNames.*:Journal.*'
echo "ThreadSanitizer: the onion skin's worker"
build-tsan/src/app/editor_test --gtest_brief=1 --gtest_filter='Onion*'
echo "ThreadSanitizer: play, export and GIF display on their workers"
build-tsan/src/app/editor_test --gtest_brief=1 \
  --gtest_filter='PlaybackPipeline.*:Playback.*:GifExportScene.*:GifRenderer.*:ExportCommand.*'
echo "ThreadSanitizer: the sound's import and the waveform's peaks on their jobs, the play by its clock"
build-tsan/src/app/editor_test --gtest_brief=1 \
  --gtest_filter='PlaySound.*:SoundTrack.*:SoundWindow.*:WaveformBand.*'
echo "ThreadSanitizer: SDL's audio device (its opening thread and SDL's callback)"
SDL_AUDIODRIVER=dummy build-tsan/src/engine/sdl_frontend_test --gtest_brief=1 --gtest_filter='SdlAudio.*'

# The engine (its renderers under every transform a handle gives), the GIF reader and the sound
# decoder (its damaged and hostile files) under AddressSanitizer with LeakSanitizer: a leak or a
# bad access fails the run.
pomelu_build_targets build-asan "-DPOMELU_ASAN=ON -DPOMELU_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  engine_test gif_test sound_test
echo "AddressSanitizer and LeakSanitizer: the engine, the GIF reader and the sound decoder"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" build-asan/src/engine/engine_test --gtest_brief=1
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" build-asan/src/gif/gif_test --gtest_brief=1
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" build-asan/src/sound/sound_test --gtest_brief=1

# The fuzz targets of the file readers, three seconds each on their seed corpus (a smoke run,
# not a campaign). Only where clang with its libFuzzer runtime is installed.
if command -v clang++ >/dev/null && echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  pomelu_build_targets build-fuzz "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPOMELU_FUZZ=ON -DPOMELU_TESTS=OFF -DPOMELU_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
    fuzz_targets
  echo "Fuzz smoke run: list, table, quarter, png, colors, gif, journal"
  for t in list table quarter png colors gif journal; do
    work=$(mktemp -d)
    if ! build-fuzz/fuzz/fuzz_$t "$work" fuzz/corpus/$t -max_total_time=3 -rss_limit_mb=1024 \
        -artifact_prefix="$work/" >"$work/log" 2>&1; then
      tail -40 "$work/log"
      echo "fuzz_$t failed; the input is kept in $work" >&2
      exit 1
    fi
    rm -rf "$work"
  done
else
  echo "Fuzz smoke run skipped: clang with libFuzzer is not installed"
fi
