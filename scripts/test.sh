#!/usr/bin/env bash
# Installs what is missing, builds everything once and runs every test once: one clang tree
# (build-san) under AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer, where
# every test program runs and every committed fuzz corpus is replayed (scripts/sanitize.sh does
# the work). One tree, not an optimised one beside it, keeps CI within its time on a two-core
# machine; ./scripts/run.sh builds the same code optimised for use.
set -euo pipefail
cd "$(dirname "$0")/.."

exec ./scripts/sanitize.sh "$@"
