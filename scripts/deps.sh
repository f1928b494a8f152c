#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the application need,
# but only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential ccache cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins libqt6opengl6-dev
  libflatbuffers-dev flatbuffers-compiler
  nlohmann-json3-dev libfmt-dev libssl-dev
  libzip-dev zipcmp zipmerge ziptool
  libqrencode-dev libxml2-dev libsodium-dev libcurl4-openssl-dev libcpp-httplib-dev libpcre2-dev
  fonts-dejavu-core dbus-x11
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n
  xvfb xauth imagemagick zbar-tools
)

# One question to the package database for the whole list; nothing runs as root, and apt is
# not started, when every package is installed.
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
