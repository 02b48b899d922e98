#!/usr/bin/env bash
# Fetches the four embedded typefaces again from the npm registry into a
# temporary folder, checks them against Resources/fonts/SHA256SUMS and, when
# every sum matches, copies them (with their licence texts) into
# Resources/fonts. A mismatch changes nothing and exits non-zero.
#
#   tools/fetch-fonts.sh            fetch, verify, install
#   tools/fetch-fonts.sh --check    fetch and verify only
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/Resources/fonts"
check_only=0
[[ "${1:-}" == "--check" ]] && check_only=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent \
    @expo-google-fonts/jost@0.4.2 \
    @expo-google-fonts/montserrat@0.4.2 >/dev/null)

mkdir -p "$work/jost" "$work/montserrat" "$work/out"
tar xzf "$work/expo-google-fonts-jost-0.4.2.tgz" -C "$work/jost"
tar xzf "$work/expo-google-fonts-montserrat-0.4.2.tgz" -C "$work/montserrat"

cp "$work/jost/package/900Black/Jost_900Black.ttf"                 "$work/out/JostBlack.ttf"
cp "$work/montserrat/package/700Bold/Montserrat_700Bold.ttf"       "$work/out/MontserratBold.ttf"
cp "$work/montserrat/package/300Light/Montserrat_300Light.ttf"     "$work/out/MontserratLight.ttf"
cp "$work/montserrat/package/500Medium/Montserrat_500Medium.ttf"   "$work/out/MontserratMedium.ttf"
cp "$work/jost/package/LICENSE_FONT"       "$work/out/LICENSE_FONT-Jost.txt"
cp "$work/montserrat/package/LICENSE_FONT" "$work/out/LICENSE_FONT-Montserrat.txt"

(cd "$work/out" && sha256sum --check --strict "$dest/SHA256SUMS")

if ((check_only)); then
  echo "fonts verified (not installed)"
  exit 0
fi

cp "$work/out/"*.ttf "$work/out/"LICENSE_FONT-*.txt "$dest/"
echo "fonts verified and installed into Resources/fonts"
