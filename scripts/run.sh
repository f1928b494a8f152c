#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it on the stand-in SDK with
# the demo configuration.
#
#   ./scripts/run.sh            PIN mode (the default)
#   ./scripts/run.sh server     the server-driven sign-in mode, against the identity-server
#                               stub on 127.0.0.1:47810 (started here, stopped on exit); a POST to
#                               its /__control path switches its answers, with the control token
#                               this script prints (see README)
#   ./scripts/run.sh token      the token sign-in in the embedded web view, against the loopback
#                               identity stub (started here on port 47443, stopped on exit)
#
# In PIN mode the activation page's "get an activation code" link runs the branded bank
# login against the fake bank server, which this script starts in the background (and
# stops on exit); log in there as ANNA with the PIN 1234.
#
# On a built tree this costs well under a second before the application starts: packages
# are installed only when the package database lacks one, cmake configures only when the
# build folder has no configuration or another build type or demo configuration (ninja
# re-runs it by itself when a CMakeLists changes), and the build is ninja's no-op.
# bench/run_overhead.sh measures it. CORVANE_RUN_APP names another program to start in
# place of the application (the measurement starts `true`).
#
# The stand-in SDK keeps its state (activated users, PINs as salted hashes) in the XDG
# data folder, one for each mode (CorvaneAuthenticator, CorvaneAuthenticatorServer and
# CorvaneAuthenticatorToken); remove "$XDG_DATA_HOME/<that folder>" (or ~/.local/share/...) to
# start a mode afresh. The interface language is the system's among English, German, French and
# Italian: `LANGUAGE=it ./scripts/run.sh token` shows the application, and Qt's own texts such as
# the web view's menu, in Italian. Without a desktop, run it under Xvfb: `xvfb-run -a -s "-screen 0 1920x1080x24" ./scripts/run.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-pin}" in
  pin) config=zelmor ;;
  server) config=quorrin ;;
  token) config=token ;;
  *) echo "usage: $0 [pin|server|token]" >&2; exit 2 ;;
esac
app=${CORVANE_RUN_APP:-build/app/corvane_authenticator}

./scripts/deps.sh
source scripts/quiet_build.sh
cache=build/CMakeCache.txt
if [ ! -f build/build.ninja ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" "$cache" \
   || ! grep -qx "CORVANE_ASSET_CONFIG:STRING=$config" "$cache"; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_ASSET_CONFIG="$config" >/dev/null
fi

# The demo servers listen on fixed ports that the demo configurations name. When another
# run of this script (or another program) holds one, the application would start without
# its server: stop instead, and say why.
port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
refuse_busy_port() { # port, what listens there
  if port_busy "$1"; then
    echo "run.sh: 127.0.0.1:$1 is taken, so the $2 cannot start there: another ./scripts/run.sh" \
      "(or another program) is running. Close it and start again; the application is not started." >&2
    exit 1
  fi
}
await_listening() { # pid, port, what listens there
  for _ in $(seq 250); do
    port_busy "$2" && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.02
  done
  echo "run.sh: the $3 did not start on 127.0.0.1:$2; the application is not started." >&2
  exit 1
}

if [ "$config" = token ]; then
  CORVANE_RUN_APP="$app" exec ./scripts/token_demo.sh
fi
# Two settings of the demo configuration, read without starting an interpreter (which
# alone would cost a second on a busy machine).
features=$(<"assets/config/$config/feature_config.json")
setting() { # key: the text value of the first "key": "value" in the configuration
  [[ $features =~ \"$1\"[[:space:]]*:[[:space:]]*\"([^\"]*)\" ]] && echo "${BASH_REMATCH[1]}"
}
data="${XDG_DATA_HOME:-$HOME/.local/share}"
storage=$(setting localStorageDir)
if [ "$config" = quorrin ]; then
  # The identity server of the server-driven mode: the stub registers each sign-in code
  # with the stand-in SDK through the control tool before it hands the code out, and keeps
  # the PIN chosen at the first sign-in (hashed) beside the stand-in's state.
  build_quietly corvane_authenticator identity_server qv-stand-in-ctl
  refuse_busy_port 47810 "identity-server stub"
  token_file="${XDG_RUNTIME_DIR:-$data/$storage}/corvane-identity-stub.token"
  build/tools/identity_server_stub/identity_server 47810 normal none \
    --stand-in-ctl "$PWD/build/stand_in_sdk/qv-stand-in-ctl" --storage "%AppData%\\$storage" \
    --control-token-file "$token_file" \
    --pin-file "$data/$storage/identity-stub-pins.json" >/dev/null &
  identity_server=$!
  trap 'kill "$identity_server" 2>/dev/null; wait "$identity_server" 2>/dev/null' EXIT
  await_listening "$identity_server" 47810 "identity-server stub"
  echo "identity-server stub on 127.0.0.1:47810; switch its answers with" >&2
  echo "  curl -d '' -H \"X-Stub-Control-Token: \$(cat $token_file)\" 'http://127.0.0.1:47810/__control?scenario=normal'" >&2
  "$app"
  exit
fi

# A configuration with the branded bank-login flow on a loopback address gets the fake bank
# on that port: its device confirms by itself and prints the code to type in; the codes it
# hands out are issued by the stand-in SDK, so they activate the user.
bank_port=
if [[ $(setting tarselUrl) =~ ^https?://(127\.0\.0\.1|localhost):([0-9]+)(/|$) ]]; then
  bank_port=${BASH_REMATCH[2]}
fi
if [ -z "$bank_port" ]; then
  build_quietly corvane_authenticator
  exec "$app"
fi
build_quietly corvane_authenticator fake_bank_server
refuse_busy_port "$bank_port" "fake bank"
build/tools/fake_bank/fake_bank_server --port "$bank_port" --auto-confirm \
  --control-socket "$data/$storage/control.sock" &
bank=$!
trap 'kill "$bank" 2>/dev/null; wait "$bank" 2>/dev/null' EXIT
await_listening "$bank" "$bank_port" "fake bank"
echo "fake bank web login on port $bank_port: user ANNA, PIN 1234" >&2
"$app"
