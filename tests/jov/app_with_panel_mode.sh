#!/usr/bin/env bash
# Lays out a copy of the built application whose asset archive carries another "jovType"
# (the panel mode of transactions: "bottomsheet" or anything else for the dialog), for
# trying both modes by hand or under Xvfb without a second build tree.
# Usage: tests/jov/app_with_panel_mode.sh <build dir> <jovType> <output folder>
# then run <output folder>/corvane_authenticator.
set -euo pipefail
build=$(realpath "$1"); mode=$2; out=$(realpath -m "$3")
src=$(realpath "$(dirname "$0")/../..")
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
config=$(cache CORVANE_ASSET_CONFIG)
key_hex=$(printf '%s' "$(cache CORVANE_ASSET_KEY)" | od -An -tx1 | tr -d ' \n')
iv_hex=$(cache CORVANE_ASSET_IV | tr 'A-F' 'a-f')

mkdir -p "$out"
cp -a "$build/app/." "$out/"
variant=$(mktemp -d)
trap 'rm -rf "$variant"' EXIT
cp -a "$src/assets/config/$config/." "$variant/"
python3 - "$variant/feature_config.json" "$mode" <<'PY'
import json, sys
path, mode = sys.argv[1], sys.argv[2]
with open(path) as f:
    config = json.load(f)
config["jovType"] = mode
with open(path, "w") as f:
    json.dump(config, f, indent=2)
PY
"$build/tools/asset_packer/asset_packer" --output "$out/assets/localize" --key-hex "$key_hex" --iv-hex "$iv_hex" \
    "$src/assets/pictures=assets" "$src/assets/config/shared=assets/wum_sdk_config" "$variant=assets/wum_sdk_config"
echo "$out/corvane_authenticator shows transactions with jovType \"$mode\""
