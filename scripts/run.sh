#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it on the stand-in SDK with
# the demo configuration.
#
#   ./scripts/run.sh            PIN mode (the default)
#   ./scripts/run.sh server     the server-driven sign-in mode, against the identity-server
#                               stub on 127.0.0.1:47810 (started here, stopped on exit);
#                               `curl -d '' 'http://127.0.0.1:47810/__control?scenario=...&update=...'`
#                               switches its answers (see tools/identity_server_stub)
#   ./scripts/run.sh token      the token sign-in in the embedded web view, against the loopback
#                               identity stub (started here on port 47443, stopped on exit)
#
# In PIN mode the activation page's "get an activation code" link runs the branded bank
# login against the fake bank server, which this script starts in the background (and
# stops on exit); log in there as ANNA with the PIN 1234.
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
if [ "$config" = token ]; then
  cmake --build build -j "$(nproc)" --target corvane_authenticator
  exec ./scripts/token_demo.sh
fi
if [ "$config" = quorrin ]; then
  # The identity server of the server-driven mode: the stub registers each sign-in code
  # with the stand-in SDK through the control tool before it hands the code out.
  cmake --build build -j "$(nproc)" --target corvane_authenticator identity_server qv-stand-in-ctl
  build/tools/identity_server_stub/identity_server 47810 normal none \
    --stand-in-ctl "$PWD/build/stand_in_sdk/qv-stand-in-ctl" >/dev/null &
  identity_server=$!
  trap 'kill "$identity_server" 2>/dev/null; wait "$identity_server" 2>/dev/null' EXIT
  build/app/corvane_authenticator
  exit
fi

# A configuration with the branded bank-login flow on a loopback address gets the fake bank
# on that port: its device confirms by itself and prints the code to type in; the codes it
# hands out are issued by the stand-in SDK, so they activate the user.
bank_port=$(python3 - "assets/config/$config/feature_config.json" <<'PY'
import json, sys, urllib.parse
url = (json.load(open(sys.argv[1])).get("tarselConfig") or {}).get("tarselUrl") or ""
parts = urllib.parse.urlsplit(url)
print(parts.port if parts.hostname in ("127.0.0.1", "localhost") and parts.port else "")
PY
)
if [ -z "$bank_port" ]; then
  cmake --build build -j "$(nproc)" --target corvane_authenticator
  exec build/app/corvane_authenticator
fi
cmake --build build -j "$(nproc)" --target corvane_authenticator fake_bank_server
storage=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["localStorageDir"])' \
  "assets/config/$config/feature_config.json")
build/tools/fake_bank/fake_bank_server --port "$bank_port" --auto-confirm \
  --control-socket "${XDG_DATA_HOME:-$HOME/.local/share}/$storage/control.sock" &
bank=$!
trap 'kill "$bank" 2>/dev/null; wait "$bank" 2>/dev/null' EXIT
echo "fake bank web login on port $bank_port: user ANNA, PIN 1234" >&2
build/app/corvane_authenticator
