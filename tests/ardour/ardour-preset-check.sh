#!/bin/bash
# ardour-preset-check.sh PATH/TO/JOXTRAM.vst3 [BUFFER_SIZE...]
#
# Loads a preset into the plug-in through Ardour 7.3's own preset mechanism, headless, with
# the engine running (ardour-preset-check.lua), at each buffer size given (default 64, 1024
# and 4096), three ways:
# - load: every parameter the preset moved shows its value as soon as the load returns, and
#   the plug-in plays on;
# - remove: a preset loaded and the plug-in removed at once, ROUNDS times (default 20) in
#   each of PROCESSES Ardour processes (default 3);
# - close: a preset loaded and the session closed at once.
# Ardour holds a lock around a preset's load that its restartComponent takes again, so a
# plug-in that calls back into it from inside the load hangs it for good, and one that calls
# it from a thread of its own can crash it while it removes the plug-in. A step that does
# not end within STEP_TIMEOUT seconds (default 60) fails, and so does one that crashes.
#
# Needs Debian's ardour package (apt-get install -y ardour). Runs in a fresh HOME of its own
# under a new temporary folder (or ARDOUR_CHECK_DIR), so nothing is installed for the user.
# Prints PASS:/FAIL:/INFO: lines and "RESULT: PASS|FAIL"; exits 0 only if all passed.
set -u

[ $# -ge 1 ] || { echo "usage: $0 PATH/TO/JOXTRAM.vst3 [BUFFER_SIZE...]" >&2; exit 2; }
SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUNDLE=$(realpath -e "${1%/}") || { echo "no such bundle: $1" >&2; exit 2; }
shift
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(64 1024 4096)
STEP_TIMEOUT=${STEP_TIMEOUT:-60}
ROUNDS=${ROUNDS:-20}
PROCESSES=${PROCESSES:-3}

CHECK_NAME=ardour-preset-check
. "$SCRIPT_DIR/ardour-setup.sh"

failed=0
# One Ardour process: mode, buffer size, a name for its log.
run_step() {
	local mode=$1 size=$2 name=$3
	local log=$WORK/logs/$name.log
	rm -rf "$WORK/sessions/$name"
	env "${ARDOUR_ENV[@]}" PC_SESSION_DIR="$WORK/sessions/$name" PC_BUFSIZE="$size" PC_MODE="$mode" PC_ROUNDS="$ROUNDS" \
		timeout -k 5 "$STEP_TIMEOUT" stdbuf -oL "$ALIB/luasession" "$SCRIPT_DIR/ardour-preset-check.lua" > "$log" 2>&1
	local rc=$?
	grep -E '^(PASS|FAIL|INFO): ' "$log" | grep -v '^PASS: round '
	if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
		echo "FAIL: $name: Ardour did not return within ${STEP_TIMEOUT} s (frozen); see $log"
		failed=1
	elif [ $rc -gt 128 ]; then
		echo "FAIL: $name: Ardour crashed (signal $((rc - 128))); see $log"
		failed=1
	elif ! grep -q '^DONE failures=0' "$log"; then
		echo "FAIL: $name (exit $rc); see $log"
		failed=1
	fi
}

for size in "${SIZES[@]}"; do
	echo "== buffer size $size"
	rm -rf "$HOME/.vst3/presets"
	run_step load "$size" "load-$size"
	for process in $(seq 1 "$PROCESSES"); do
		run_step remove "$size" "remove-$size-$process"
	done
	run_step close "$size" "close-$size"
done

echo "Logs: $WORK/logs"
if [ $failed -eq 0 ]; then echo "RESULT: PASS"; exit 0; fi
echo "RESULT: FAIL"
exit 1
