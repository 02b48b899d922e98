#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need (jackd2 and
# xdotool: the standalone program's end-to-end test on a JACK server with its dummy driver;
# valgrind: the cost guard's instruction counts).
# JUCE is built without its web browser and curl (JUCE_WEB_BROWSER=0, JUCE_USE_CURL=0), so
# neither WebKit/GTK nor curl is needed; JUCE's image code links the system libpng and
# libjpeg.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  jackd2 xdotool
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
