#!/usr/bin/env bash
# Builds the Qt-free core (schema, errors and their tests) with clang under ASan and
# UBSan, runs its tests, and replays every committed fuzz corpus through its target.
# Then builds the SDK bridge's tests, which need Qt, and the stand-in SDK library they
# load, once more under ASan (with LeakSanitizer) and UBSan, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_ONLY_CORE=ON -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF
cmake --build build-san -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-san --output-on-failure -j "$(nproc)"

shopt -s nullglob # no corpus committed yet is not an error
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  echo "Replaying the fuzz corpus of $name"
  "build-san/fuzz/$name" -runs=0 "$corpus"
done

# Only the bridge's test programs (and what they link and load) are built here, to keep
# the second build short.
cmake -S . -B build-san-qt -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF
bridge_tests=(tests/native_loader/native_loader_test tests/sdk_wrapper/api/sdk_wrapper_api_test)
cmake --build build-san-qt -j "$(nproc)" --target "${bridge_tests[@]##*/}"
for test in "${bridge_tests[@]}"; do
  echo "Running $test under the sanitizers"
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "build-san-qt/$test"
done
