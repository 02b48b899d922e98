#!/usr/bin/env bash
# Builds the factory preset generator (tools/presetgen, linked against the product's
# shared code so that every value goes through the real parameter layout) and writes
# Resources/presets/*.zyr from tools/presetgen/factory-presets.txt. The output is
# byte-for-byte the same on every run. "--check" compares without writing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PRESETGEN_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
log="$build/presetgen-build.log"
if ! cmake --build "$build" --target joxtram_presetgen -j4 >"$log" 2>&1; then
  grep -E "error|Error" "$log" >&2 || tail -n 40 "$log" >&2
  echo "building the preset generator failed; full log in $log" >&2
  exit 1
fi
exe="$(find "$build" -type f -name joxtram_presetgen -perm -u+x | head -n 1)"
"$exe" "$@" "$root/tools/presetgen/factory-presets.txt" "$root/Resources/presets"
