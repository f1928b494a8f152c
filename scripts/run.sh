#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it on the stand-in SDK with
# the demo configuration.
#
#   ./scripts/run.sh            PIN mode (the default)
#   ./scripts/run.sh server     the server-driven sign-in mode
#   ./scripts/run.sh token      the token sign-in in the embedded web view, against the loopback
#                               identity stub (started here on port 47443, stopped on exit)
#
# The stand-in SDK keeps its state (activated users, PINs as salted hashes) in the XDG
# data folder; remove "$XDG_DATA_HOME/CorvaneAuthenticator" (or ~/.local/share/...) to start
# afresh. Without a desktop, run it under Xvfb: `xvfb-run -s "-screen 0 1920x1080x24" ./scripts/run.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-pin}" in
  pin) config=zelmor ;;
  server) config=quorrin ;;
  token) config=token ;;
  *) echo "usage: $0 [pin|server|token]" >&2; exit 2 ;;
esac

./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_ASSET_CONFIG="$config" >/dev/null
cmake --build build -j "$(nproc)" --target corvane_authenticator
if [ "$config" = token ]; then
  ./scripts/token_demo.sh
  exit
fi
exec build/app/corvane_authenticator
