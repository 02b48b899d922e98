# Sourced by the Ardour checks here, after they set BUNDLE (the plug-in's bundle),
# STEP_TIMEOUT and CHECK_NAME: finds Debian's Ardour 7, makes a fresh HOME of its own under
# a new temporary folder (or ARDOUR_CHECK_DIR) with folders for sessions and logs, installs
# the plug-in there and has Ardour's scanner take it. Sets ALIB (Ardour's programs and
# libraries), WORK and ARDOUR_ENV (what an Ardour program runs with); stops the check when
# Ardour is missing or its scanner refuses the plug-in.

ALIB=$(dirname "$(dpkg -L ardour 2> /dev/null | grep '/luasession$' | head -1)")
ASHARE=$(dpkg -L ardour-data 2> /dev/null | grep -m1 '/share/ardour7$')
AETC=$(dpkg -L ardour-data ardour 2> /dev/null | grep -m1 '^/etc/ardour7$')
[ -x "$ALIB/luasession" ] || { echo "Ardour 7 is not installed (apt-get install -y ardour)" >&2; exit 2; }

WORK=${ARDOUR_CHECK_DIR:-$(mktemp -d -t "$CHECK_NAME.XXXXXX")}
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
unset VST3_PATH ARDOUR_EXPORT_FORMATS_PATH
rm -rf "$HOME" "$WORK/sessions" "$WORK/logs"
mkdir -p "$HOME/.vst3" "$WORK/sessions" "$WORK/logs"
ARDOUR_ENV=(LD_LIBRARY_PATH=$ALIB ARDOUR_DATA_PATH=$ASHARE ARDOUR_CONFIG_PATH=$AETC
	ARDOUR_DLL_PATH=$ALIB VAMP_PATH=$ALIB/vamp GTK_PATH=$AETC:$ALIB)

# Ardour's headless tools read only the scanner's cache, and trust it only when the module
# is older than the cache in whole seconds.
cp -a "$BUNDLE" "$HOME/.vst3/JOXTRAM.vst3"
touch -d "@$(($(date +%s) - 10))" "$HOME/.vst3/JOXTRAM.vst3/Contents/x86_64-linux/JOXTRAM.so"
if ! env "${ARDOUR_ENV[@]}" timeout -k 5 "$STEP_TIMEOUT" "$ALIB/ardour-vst3-scanner" -f "$HOME/.vst3/JOXTRAM.vst3" > "$WORK/logs/scan.log" 2>&1; then
	echo "FAIL: Ardour's scanner did not take the plug-in; see $WORK/logs/scan.log"
	echo "RESULT: FAIL"
	exit 1
fi
