#!/usr/bin/env bash
# The token mode's demo (./scripts/run.sh token runs it; it builds what it starts): starts the loopback identity
# stub with its demo certificate (trusted only by the "token" demo configuration), lets the
# stand-in SDK accept the stub's access token for the demo user 10004, runs the application and
# stops the stub when it ends. The stub registers the fresh random authorisation code of every
# sign-in with the stand-in through its control tool, bound to the user who signed in: a known
# user signs in by that code alone, once, and no code opens another user's account.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/quiet_build.sh
build_quietly corvane_authenticator token_identity_server qv-stand-in-ctl
stub=build/tools/token_identity_stub/token_identity_server
# the application's local-storage setting names the stand-in's folder, and so its control socket
features=$(<assets/config/token/feature_config.json)
[[ $features =~ \"localStorageDir\"[[:space:]]*:[[:space:]]*\"([^\"]*)\" ]] || {
  echo "the token configuration names no localStorageDir" >&2
  exit 1
}
storage=${BASH_REMATCH[1]}
work=$(mktemp -d)
stub_pid=
cleanup() {
  [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$stub" 47443 demobank tools/token_identity_stub/demo/demo.pem tools/token_identity_stub/demo/demo.key \
  --stand-in-ctl "$PWD/build/stand_in_sdk/qv-stand-in-ctl" --storage "%AppData%\\$storage" >"$work/stub.out" &
stub_pid=$!
for _ in $(seq 50); do
  [ -s "$work/stub.out" ] && break
  kill -0 "$stub_pid" 2>/dev/null || {
    echo "the identity stub cannot listen on 127.0.0.1:47443: another ./scripts/run.sh token (or another" \
      "program) holds that port. Close it and start again; the application is not started." >&2
    exit 1
  }
  sleep 0.02
done
echo "identity stub: $(cat "$work/stub.out")"

token=$("$stub" --token demobank 10004)
cat >"$work/contracts.json" <<JSON
{"contracts": [
  {"tenant": "demobank", "user": "10004", "code": "456789", "token": "$token", "expires": 0,
   "email": "clara.token@example.org", "givenName": "Clara", "familyName": "Token"}
]}
JSON
QV_STAND_IN_CONTRACTS="$work/contracts.json" "${CORVANE_RUN_APP:-build/app/corvane_authenticator}" "$@"
