#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it on the stand-in SDK with
# the demo configuration.
#
#   ./scripts/run.sh            PIN mode (the default)
#   ./scripts/run.sh server     the server-driven sign-in mode, against the identity-server
#                               stub on 127.0.0.1:47810 (started here, stopped on exit);
#                               `curl -d '' 'http://127.0.0.1:47810/__control?scenario=...&update=...'`
#                               switches its answers (see tools/identity_server_stub)
#
# The stand-in SDK keeps its state (activated users, PINs as salted hashes) in the XDG
# data folder; remove "$XDG_DATA_HOME/CorvaneAuthenticator" (or ~/.local/share/...) to start
# afresh. Without a desktop, run it under Xvfb: `xvfb-run -s "-screen 0 1920x1080x24" ./scripts/run.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-pin}" in
  pin) config=zelmor ;;
  server) config=quorrin ;;
  *) echo "usage: $0 [pin|server]" >&2; exit 2 ;;
esac

./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_ASSET_CONFIG="$config" >/dev/null
cmake --build build -j "$(nproc)" --target corvane_authenticator
if [ "$config" != quorrin ]; then
  exec build/app/corvane_authenticator
fi

# The server-driven mode needs its identity server: the stub registers each sign-in code
# with the stand-in SDK through the control tool before it hands the code out.
cmake --build build -j "$(nproc)" --target identity_server qv-stand-in-ctl
build/tools/identity_server_stub/identity_server 47810 normal none \
  --stand-in-ctl "$PWD/build/stand_in_sdk/qv-stand-in-ctl" >/dev/null &
identity_server=$!
trap 'kill "$identity_server" 2>/dev/null; wait "$identity_server" 2>/dev/null' EXIT
build/app/corvane_authenticator
