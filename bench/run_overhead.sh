#!/usr/bin/env bash
# What ./scripts/run.sh costs before the application starts, on a built tree: the script
# runs with `true` in place of the application (CORVANE_RUN_APP), so the figure is the
# package check, the configure check, ninja's no-op and the demo servers' start and stop.
#
#   bench/run_overhead.sh [pin|server|token] [runs]
#
# Prints the first run (the tree as the build left it: a configure happens only when the
# tree was configured for another mode or build type) and the median of the following
# no-op runs, in seconds. The demo's data and runtime folders are temporary ones, so the
# user's demo state is not touched; the demo ports must be free.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-pin}
runs=${2:-5}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/data" "$scratch/run"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" CORVANE_RUN_APP=true

once() {
  local start end
  start=$(date +%s.%N)
  ./scripts/run.sh "$mode" >/dev/null 2>"$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

first=$(once)
times=()
for _ in $(seq "$runs"); do
  times+=("$(once)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
printf 'run.sh %s: first run %.2f s, no-op median %.2f s over %d runs (target: under 3 s)\n' \
  "$mode" "$first" "$median" "$runs"
