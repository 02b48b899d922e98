#!/usr/bin/env bash
# End-to-end test of the standalone program against a real audio server: a JACK server with
# its dummy driver stands in for a sound card. The program starts on it (in a virtual
# display when there is none), registers its ports, plays a tone from a test client through
# the chain, records a DI and amp pair from its top bar, and quits on Ctrl-C, saving its
# settings. It always runs on a virtual display of its own: other tests open windows named
# JOXTRAM too, and a click must reach this program's window alone.
#
#   standalone-jack-test.sh <JOXTRAM program> <JackProbe>
set -euo pipefail

app=$1
probe=$2

if [[ -z "${JOXTRAM_JACK_TEST_DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "missing xvfb-run (scripts/install-deps.sh installs it)"; exit 1; }
  export JOXTRAM_JACK_TEST_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

for tool in jackd jack_lsp xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d -t joxtram-jack-test-XXXXXX)
export HOME="$work/home"
export JACK_DEFAULT_SERVER="joxtram-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jack_pid=""
app_pid=""

cleanup() {
  local status=$?
  for pid in $app_pid $jack_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  if [[ $status -ne 0 ]]; then
    echo "--- jackd log"; cat "$work/jackd.log" 2>/dev/null | tail -20 || true
    echo "--- program log"; cat "$work/app.log" 2>/dev/null | tail -40 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

has_port() { jack_lsp 2>/dev/null | grep -qx "$1"; }

# The audio server.
jackd --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jack_pid=$!
wait_for 100 has_port system:playback_1 || fail "the JACK server did not start"

# A player who picked JACK, is live and has a recordings folder.
mkdir -p "$HOME/.config/JOXTRAM" "$work/rec"
cat >"$HOME/.config/JOXTRAM/JOXTRAM.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="joxtramStandalonePreferredDriverType" val="JACK"/>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="recordingsFolderPath" val="$work/rec"/>
  <VALUE name="recordingsFolderPrompted" val="1"/>
</PROPERTIES>
SETTINGS

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

wait_for 150 has_port JOXTRAM:in_1 || fail "the program did not register its input port"
wait_for 20 has_port JOXTRAM:out_2 || fail "the program did not register its output ports"
# The program connects its ports a moment after registering them.
input_connected() { jack_lsp -c 2>/dev/null | grep -A1 '^JOXTRAM:in_1$' | grep -q 'system:capture_1'; }
wait_for 50 input_connected || fail "input 1 is not connected to the capture port"

find_window() { xdotool search --onlyvisible --pid "$app_pid" --name '^JOXTRAM$' | head -1; }
wait_for 100 find_window || fail "the program's window did not appear"
window=$(find_window)
# The window can be mapped before it takes the editor's size.
window_is_laid_out() { eval "$(xdotool getwindowgeometry --shell "$window")"; ((WIDTH >= 900)); }
wait_for 100 window_is_laid_out || fail "the program's window did not take the editor's size (${WIDTH}x${HEIGHT})"

# The top bar's REC/STOP button: 112 x 32 at (width - 248, 8) of the window's content.
click_record() { xdotool mousemove --window "$window" $((WIDTH - 192)) 24 click 1; }

# The tone plays for three seconds; recording runs from the first to the second.
"$probe" play JOXTRAM 3 >"$work/probe.log" 2>&1 &
probe_pid=$!
sleep 0.8
click_record
wait_for 30 test -e "$work/rec/JOXTRAM Rec 1 DI.wav" || fail "REC did not start a recording"
sleep 1.2
click_record
wait "$probe_pid" || { cat "$work/probe.log"; fail "the test client failed"; }

heard=$(awk '/heard_rms/ { print $2 }' "$work/probe.log")
awk -v r="$heard" 'BEGIN { exit !(r > 0.001) }' || fail "no sound came out of the program (rms $heard)"

# Ctrl-C quits the way the system's quit request does.
kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit on Ctrl-C"
app_status=0
wait "$app_pid" || app_status=$?
app_pid=""
[[ $app_status -eq 0 ]] || fail "the program quit with status $app_status"

# The recording: the dry tone, and the processed stereo output.
di=$("$probe" wav "$work/rec/JOXTRAM Rec 1 DI.wav" 1) || fail "the DI file is not a mono 24-bit 48 kHz WAV"
amp=$("$probe" wav "$work/rec/JOXTRAM Rec 1 Amp.wav" 2) || fail "the Amp file is not a stereo 24-bit 48 kHz WAV"
echo "DI: $di"
echo "Amp: $amp"
echo "heard: $heard"
read -r _ di_seconds _ di_peak _ di_crossings <<<"$di"
read -r _ amp_seconds _ amp_peak _ _ <<<"$amp"
awk -v s="$di_seconds" -v p="$di_peak" -v c="$di_crossings" \
  'BEGIN { exit !(s > 0.5 && p > 0.29 && p < 0.31 && c > 420 && c < 460) }' || fail "the DI file does not hold the tone"
awk -v s="$amp_seconds" -v d="$di_seconds" -v p="$amp_peak" \
  'BEGIN { exit !(s == d && p > 0.001) }' || fail "the Amp file does not hold the processed tone"
[[ ! -e "$work/rec/JOXTRAM Rec 2 DI.wav" ]] || fail "a second recording was started"

settings="$HOME/.config/JOXTRAM/JOXTRAM.settings"
grep -q 'name="filterState"' "$settings" || fail "the plug-in state was not saved"
grep -q 'name="windowX"' "$settings" || fail "the window position was not saved"
grep -q 'deviceType="JACK"' "$settings" || fail "the audio set-up was not saved"

echo "PASS"
