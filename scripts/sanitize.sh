#!/usr/bin/env bash
# One clang tree under ASan (with LeakSanitizer) and UBSan: builds everything (every test
# program, every fuzz target, and the benchmarks so that they keep building; they are measured
# in an optimised tree), runs every test, then replays every committed fuzz corpus
# (fuzz/corpus/<target>/) through its target. A new test or fuzz target needs no edit here.
#
#   scripts/sanitize.sh [build folder]     (default: build-san)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tree=${1:-build-san}
jobs=$(nproc)

./scripts/deps.sh
# The compiler is the project's default (CMakeLists.txt), which the fuzz targets need: clang.
# Debug information is line tables only, its sections compressed when linked: that is all a
# sanitizer's report needs for its file and line numbers, and it keeps the tree (a hundred
# programs, each with its own instrumented copy of the packages it links) to 6.8 GB, where
# full debug information took 9.4 GB and once filled a CI machine's disk. For gdb, configure a
# tree of your own.
debug_info=-gline-tables-only
compress=-Wl,--compress-debug-sections=zlib
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="$debug_info" -DCMAKE_CXX_FLAGS_DEBUG="$debug_info" \
  -DCMAKE_EXE_LINKER_FLAGS="$compress" -DCMAKE_SHARED_LINKER_FLAGS="$compress" \
  -DCMAKE_MODULE_LINKER_FLAGS="$compress" \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=ON
cmake --build "$tree" -j "$jobs"

# The programs that open a web view turn off one check of their own, new_delete_type_mismatch,
# which the web engine's library fails by itself (cmake/AddPackage.cmake, CORVANE_WEB_ENGINE_ASAN_EXCEPTION);
# every other program keeps it.
# Leaks inside the system's own libraries (fonts, the GL stack) are not ours to fix.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# Twice as many tests as cores: the web view's tests, which take most of the time, keep a core
# busy for less than half of theirs (they wait on the engine's processes, the loopback servers and
# the page's timers), so one per core leaves the machine half idle.
ctest --test-dir "$tree" --output-on-failure -j "$((jobs * 2))"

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
