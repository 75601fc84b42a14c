#!/usr/bin/env bash
# One entry point for building and testing the suite.
#   ./build.sh test    install what is missing, build with AddressSanitizer and UBSan, run every
#                      test (CI runs this); leaks inside outside libraries are suppressed by
#                      tests/sanitizers/gui-lsan.supp, nothing of ours is
#   ./build.sh tsan    the player main frame's tests (tests/player/frame, with its gui/ folder)
#                      under ThreadSanitizer; races are reported in our code only
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh fuzz [seconds]  build the libFuzzer targets with clang and run each one
#   ./build.sh player  build the player, make sample recordings and run it on them (without a
#                      display: under Xvfb for a few seconds, with a screenshot)
#   ./build.sh client  build ZORClient and open it on the fleet-server stand-in
#                      (without a display: under Xvfb, logged in, with a screenshot)
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-test}
jobs=$(nproc)

bash scripts/deps.sh

configure() { # dir, extra cmake args...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

case "$what" in
test)
  # Every test once, in one build with AddressSanitizer and UBSan (the sanitizers' -O1): a second,
  # unsanitized build of the same tests would double CI's time. The benchmarks build in the bench
  # job, the programs as they ship in the player and client jobs.
  configure build-asan -DQEL_SANITIZE=ON -DQEL_BENCH=OFF -DQEL_GUI_TESTS=ON
  cmake --build build-asan -j "$jobs"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/gui-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
  ;;
tsan)
  # Only the main frame's two test programs. The outside libraries (Qt, its web engine) are not
  # built with the sanitizer: their own accesses and locks are not followed, only ours.
  configure build-tsan -DQEL_TSAN=ON -DQEL_BENCH=OFF -DQEL_GUI_TESTS=ON
  export TSAN_OPTIONS="ignore_noninstrumented_modules=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
  cmake --build build-tsan -j "$jobs" --target player_frame_tests player_frame_gui_tests
  for dir in build-tsan/tests/player/frame build-tsan/tests/player/frame/gui; do
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  done
  ;;
bench)
  configure build -DQEL_BENCH=ON
  cmake --build build -j "$jobs"
  # The player's benchmark sits beside the program (build/player/), the rest in build/bench/.
  for b in build/bench/*_bench build/player/*_bench; do [ -x "$b" ] && "$b"; done
  ;;
fuzz)
  seconds=${2:-60}
  # The libraries and the fuzz programs only: this job runs no tests or benchmarks.
  configure build-fuzz -DQEL_FUZZ=ON -DQEL_TESTS=OFF -DQEL_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz -j "$jobs"
  export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    mkdir -p "build-fuzz/corpus/$name"
    seeds="fuzz/corpus/${name%_fuzz}"
    "$f" -max_total_time="$seconds" "build-fuzz/corpus/$name" $([ -d "$seeds" ] && echo "$seeds")
  done
  ;;
client)
  configure build
  cmake --build build -j "$jobs" --target ZORClient
  exec scripts/run_client.sh
  ;;
player)
  configure build
  cmake --build build -j "$jobs" --target TOSKPlayer recording_writer_cli
  bash scripts/make_samples.sh build/tools/recording_writer/recording_writer build/samples
  recording=build/samples/QEL_20240102_083000_N0_01.h264
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/player/TOSKPlayer "$recording"
  fi
  bash scripts/player_headless.sh build/player/TOSKPlayer "$recording" build/player-screenshot.png
  ;;
*)
  echo "usage: $0 test|bench|fuzz [seconds]|player|client" >&2
  exit 2
  ;;
esac
