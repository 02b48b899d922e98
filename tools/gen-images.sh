#!/usr/bin/env bash
# Builds the artwork generator (tools/imagegen, a JUCE console program) in a
# scratch build folder and runs it: every PNG under Resources/images is drawn
# again. The output is byte-for-byte the same on every run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${IMAGEGEN_BUILD_DIR:-$root/build-imagegen}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
log="$build/generator-build.log"
if ! { cmake -S "$root/tools/imagegen" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" &&
       cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  grep -E "error|Error" "$log" >&2 || tail -n 40 "$log" >&2
  echo "building the image generator failed; full log in $log" >&2
  exit 1
fi
exe="$(find "$build" -type f -name joxtram_imagegen -perm -u+x | head -n 1)"
"$exe" "$root/Resources/images"
