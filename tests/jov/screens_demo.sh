#!/usr/bin/env bash
# Shows the transaction screens in a real window under Xvfb, driven by the security
# server's control tool, and takes a screenshot of each step.
# Usage: tests/jov/screens_demo.sh <build dir> <jovType> <output folder>
set -euo pipefail
build=$(realpath "$1"); mode=$2; out=$(realpath -m "$3")
mkdir -p "$out"
work=$(mktemp -d)
export XDG_DATA_HOME=$work/data TMPDIR=$work QV_STAND_IN_PWHASH=min LC_ALL=C.UTF-8
display=${JOV_SCREENS_DISPLAY:-:116} # a display of its own; set it to run several at once
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
mkfifo "$work/in"
DISPLAY=$display "$build/tests/jov/jov_screens_demo" "$mode" JovScreensDemo <"$work/in" >"$work/out" 2>"$work/err" &
demo=$!
exec 3>"$work/in"
cleanup() { exec 3>&-; kill "$demo" "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do grep -q ready "$work/out" && break; sleep 0.2; done
ctl() { "$build/stand_in_sdk/qv-stand-in-ctl" --storage '%AppData%\JovScreensDemo' "$@" || true; echo; }
shot() { sleep "${2:-1}"; DISPLAY=$display import -window root "$out/$1.png"; echo "shot $1"; }
say() { echo "$1" >&3; sleep 0.5; }

ctl push-transaction format=old timeout=60; shot "$mode-1-old"
say "click Confirm"; say "click Accept"; shot "$mode-2-old-accepted"
say "click OK"; say "click Ok"
ctl push-transaction format=new timeout=60; shot "$mode-3-new"
say "click Decline"; shot "$mode-4-new-declined"
say "click OK"; say "click Ok"
ctl push-transaction format=plain timeout=60 'text=Pay \bEUR 10.00\b to <b>ACME</b> & Co;\nRef: 10:30'; shot "$mode-5-plain"
ctl drop; shot "$mode-6-plain-connection-lost"
say "click Ok"; say "click OK"
ctl push-message nonce=NONCE-4711 timeout=3 title=Login instruction='Scan the code'; shot "$mode-7-message" 0.8
DISPLAY=$display import -window root "$work/qr.png"
echo "zbar: $(zbarimg --raw -q "$work/qr.png" || true)"
shot "$mode-8-after-countdown" 4
ctl push-transaction format=old timeout=2; shot "$mode-9-expired" 4
say state; cat "$work/out"; cat "$work/err" | grep -v "^_onJov" | tail -5
