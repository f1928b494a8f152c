#!/usr/bin/env bash
# Builds the Qt-free core (schema, errors and their tests) with clang under ASan and
# UBSan, runs its tests, and replays every committed fuzz corpus through its target.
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

for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  echo "Replaying the fuzz corpus of $name"
  "build-san/fuzz/$name" -runs=0 "$corpus"
done
