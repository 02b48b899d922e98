#!/usr/bin/env bash
# Installs what the build needs, builds JOXTRAM, installs the VST3 into ~/.vst3 and starts
# the standalone program (or, without a display, says where the built artefacts are).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target JOXTRAM_VST3 JOXTRAM_Standalone

artefacts="$PWD/build/JOXTRAM_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/JOXTRAM.vst3"
cp -R "$artefacts/VST3/JOXTRAM.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/JOXTRAM.vst3"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$artefacts/Standalone/JOXTRAM"
fi

echo "No display found, so the standalone program was not started."
echo "Standalone program: $artefacts/Standalone/JOXTRAM"
echo "VST3 plug-in:       $artefacts/VST3/JOXTRAM.vst3"
