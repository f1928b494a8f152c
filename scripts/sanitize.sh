#!/usr/bin/env bash
# One clang tree under ASan (with LeakSanitizer) and UBSan: builds every fuzz target and
# the tests of the code that reads outside input or changed most (the list below, Qt code
# included), runs those tests, then replays every committed fuzz corpus
# (fuzz/corpus/<target>/) through its target. A new fuzz target needs no edit here; a test
# joins the sanitizer run by its name in the list. Building everything a second time would
# not fit CI's time on a small machine.
#
#   scripts/sanitize.sh [build folder]     (default: build-san)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tree=${1:-build-san}
jobs=$(nproc)

./scripts/deps.sh
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF

sanitized_tests=(
  # readers of outside input, without Qt
  common_test fb_generated_test auth_events_test messaging_events_test transaction_events_test
  asset_bundler_test app_config_test stand_in_server_core_test jov_text_test tarsel_data_test
  headless_v2_test html_select_test webview_flow_core_test app_update_installer_test sdk_handler_model_test
  # the bridge, the SDK access layer and the state holders that run on it
  native_loader_test sdk_wrapper_api_test sdk_handler_test sdk_handler_end_to_end_test bloc_test
  app_init_test jov_bloc_test time_out_test app_update_test crash_reporting_test web_address_test
)
mapfile -t fuzz_targets < <(sed -n 's/^add_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
cmake --build "$tree" -j "$jobs" --target "${sanitized_tests[@]}" "${fuzz_targets[@]}"

# Leaks inside the system's own libraries (fonts, the GL stack) are not ours to fix.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
ctest --test-dir "$tree" --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${sanitized_tests[*]}"))\$"

# Every corpus folder names its target; a folder without a built target is an error,
# so a renamed target cannot silently stop being replayed.
shopt -s nullglob
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$tree/fuzz/$name"
  if [ ! -x "$target" ]; then
    echo "fuzz/corpus/$name has no fuzz target $name (see fuzz/CMakeLists.txt)" >&2
    exit 1
  fi
  echo "Replaying the fuzz corpus of $name"
  "$target" -runs=0 "$corpus"
done
