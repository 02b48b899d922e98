#!/usr/bin/env bash
# End-to-end test of the standalone program against a real audio server: a JACK server with
# its dummy driver stands in for a sound card. The program starts on it (in a virtual
# display when there is none), registers its ports, plays a test client's tone through the
# chain, records a DI and amp pair from its top bar, and quits on Ctrl-C, saving its
# settings. The recordings must be exact: the DI file sample for sample the tone the client
# played, the Amp file sample for sample what the program's outputs carried, the two in line.
# It always runs on a virtual display of its own: other tests open windows named JOXTRAM
# too, and a click must reach this program's window alone.
#
# A busy machine must not fail it. The server runs synchronously, so a cycle that comes late
# waits for every client instead of going on without them (no sample is lost or torn, only
# time), and every wait below waits for its event (a port, a connection, a window, a number
# of frames played), with bounds that only catch a hang. The one wait that is not ours is
# the client library's: it gives up on a request the server answers after a couple of
# seconds, which a heavily loaded machine can make it do. Then a client's opening fails:
# the test client tries again, and a program start that reached the server only in part
# is made again (see start_program).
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
probe_pid=""

cleanup() {
  local status=$?
  for pid in $probe_pid $app_pid $jack_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  # A server that had to be killed leaves its shared memory behind.
  rm -f /dev/shm/*"$JACK_DEFAULT_SERVER"* 2>/dev/null || true
  if [[ $status -ne 0 ]]; then
    echo "--- jackd log"; cat "$work/jackd.log" 2>/dev/null | tail -20 || true
    echo "--- program log"; cat "$work/app.log" 2>/dev/null | tail -40 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Waits until the command after it succeeds. Each wait is bounded by $patience seconds of
# wall-clock time, far beyond what any step takes even on a busy machine: the bound only
# catches a hang.
patience=120
wait_for() {
  local deadline=$((SECONDS + patience))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The server's listing of its ports (with -c, their connections). jack_lsp is a client too,
# and the client library can lock up for good on a loaded server (see start_program): a
# listing that does not come within 20 s is one the server did not give, and is asked again.
server_ports() { timeout -k 5 20 jack_lsp "$@" 2>/dev/null; }

# Whether the server lists the ports and connections given ("port", or "port>connected
# port"): "yes", "no", or nothing when jack_lsp could not reach it.
on_server() {
  local listing requirement port peer
  listing=$(server_ports -c) || return 0
  for requirement in "$@"; do
    port=${requirement%%>*}
    peer=${requirement#*>}
    if [[ $peer == "$requirement" ]]; then
      grep -qx -- "$port" <<<"$listing" || { echo no; return 0; }
    else
      # A port's connections are the indented lines below it.
      local connections
      connections=$(awk -v port="$port" '$0 == port { on = 1; next } /^[^ \t]/ { on = 0 } on { sub (/^[ \t]+/, ""); print }' <<<"$listing")
      grep -qx -- "$peer" <<<"$connections" || { echo no; return 0; }
    fi
  done
  echo yes
}
has_port() { [[ $(on_server "$1") == yes ]]; }

# The audio server: 256-frame periods at 48 kHz, synchronous: a cycle ends only when every
# client has finished it (the timeout, in ms, bounds that wait; a client that dies mid-cycle
# holds the server that long at the most).
jackd --no-realtime --sync --timeout 5000 -d dummy -r 48000 -p 256 -w 5333 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jack_pid=$!
wait_for has_port system:playback_1 || fail "the JACK server did not start"

# The settings of a player who picked JACK and has a recordings folder, with the values
# given as further lines.
settings="$HOME/.config/JOXTRAM/JOXTRAM.settings"
write_settings() {
  cat >"$settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="joxtramStandalonePreferredDriverType" val="JACK"/>
  $1
  <VALUE name="recordingsFolderPath" val="$work/rec"/>
  <VALUE name="recordingsFolderPrompted" val="1"/>
</PROPERTIES>
SETTINGS
}

# Ctrl-C quits the way the system's quit request does.
quit_program() {
  kill -INT "$app_pid"
  program_quit() { ! kill -0 "$app_pid"; }
  wait_for program_quit || fail "the program did not quit on Ctrl-C"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "the program quit with status $status"
  program_left_server
}

# The server drops an ended program's client (and its ports) once it has taken in that the
# client is gone; a program started before that would find its name taken.
program_ports() { server_ports | grep '^JOXTRAM[-:]' || true; }
program_left_server() {
  left() { local listing; listing=$(server_ports) && ! grep -q '^JOXTRAM[-:]' <<<"$listing"; }
  wait_for left || fail "the server still lists the ended program's ports: $(program_ports | tr '\n' ' ')"
}

find_window() { xdotool search --onlyvisible --pid "$app_pid" --name '^JOXTRAM$' | head -1; }

# Starts the program on the settings given (the values of write_settings) and waits until
# the server lists the ports it registers ($2) and the connections it makes ($3, as
# on_server takes them), and its window is up. The program registers its ports before it
# opens its window, so a window while the server, asked, lacks one of its ports is a start
# on which the client library gave up on the server; its connections follow a cycle or two
# later, and one the server never lists was given up the same way. On a loaded server the
# client library can also lock up for good in the client JUCE opens and closes to learn
# the default devices' names (jack_client_close waits on its own client thread): a start
# that shows neither its ports nor its window within the wait's bound is that one. Such a
# program is ended unsaved and started again, a few times at most.
start_program() {
  local values=$1 ports=$2 connections=$3 attempt state
  registered() {
    # The window first: the server's answer after it is the one that counts.
    local window
    window=$(find_window)
    state=$(on_server $ports)
    [[ $state == yes || ( $state == no && -n $window ) ]] || ! kill -0 "$app_pid" 2>/dev/null
  }
  connected() { [[ $(on_server $connections) == yes ]]; }
  for attempt in 1 2 3 4 5; do
    write_settings "$values"
    "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    if ! wait_for registered; then
      echo "start $attempt: the program neither registered its ports ($ports) nor opened its window; starting again"
    elif ! kill -0 "$app_pid" 2>/dev/null; then
      local status=0
      wait "$app_pid" || status=$?
      app_pid=""
      fail "the program ended as it started (status $status)"
    elif [[ $state == yes ]]; then
      wait_for find_window || fail "the program's window did not appear"
      wait_for connected && return 0
      echo "start $attempt: the server never listed the connections $connections; starting again"
    else
      echo "start $attempt: the window is up but the server lists not all of $ports (it lists $(program_ports | tr '\n' ' ')); starting again"
    fi
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    program_left_server
  done
  fail "the program did not set up its audio on the server in five starts"
}

# A player who is live: the program registers its ports and connects its input to the
# server's capture port.
mkdir -p "$HOME/.config/JOXTRAM" "$work/rec"
start_program '<VALUE name="shouldMuteInput" val="0"/>' 'JOXTRAM:in_1 JOXTRAM:out_1 JOXTRAM:out_2' 'JOXTRAM:in_1>system:capture_1'
window=$(find_window)
# The window can be mapped before it takes the editor's size.
window_is_laid_out() { eval "$(xdotool getwindowgeometry --shell "$window")"; ((WIDTH >= 900)); }
wait_for window_is_laid_out || fail "the program's window did not take the editor's size (${WIDTH}x${HEIGHT})"

# The top bar's REC/STOP button: 112 x 32 at (width - 248, 8) of the window's content.
click_record() { xdotool mousemove --window "$window" $((WIDTH - 192)) 24 click 1; }

# The test client plays its tone into the program and keeps all it plays and hears.
mkdir -p "$work/probe"
"$probe" capture JOXTRAM "$work/probe" >"$work/probe.log" 2>&1 &
probe_pid=$!
frames() { cat "$work/probe/frames" 2>/dev/null || echo -1; }
# Waits until the client has played $1 frames since it connected.
wait_for_frames() { local target=$1; reached() { (($(frames) >= target)); }; wait_for reached; }
wait_for_frames 0 || { cat "$work/probe.log"; fail "the test client did not connect to the program"; }

# Half a second of tone before the recording, a second of it recorded.
wait_for_frames 24000 || fail "the server stopped running (the test client played $(frames) frames)"
click_record
wait_for test -e "$work/rec/JOXTRAM Rec 1 DI.wav" || fail "REC did not start a recording"
wait_for_frames $(($(frames) + 48000)) || fail "the server stopped running during the recording"
click_record
recording_finished() { "$probe" finished "$work/rec/JOXTRAM Rec 1 DI.wav" && "$probe" finished "$work/rec/JOXTRAM Rec 1 Amp.wav"; }
wait_for recording_finished || fail "STOP did not finish the recording"
# The client hears each answer of the program a period later: let the last ones reach it.
wait_for_frames $(($(frames) + 2048)) || fail "the server stopped running after the recording"

quit_program

kill -TERM "$probe_pid"
probe_status=0
wait "$probe_pid" || probe_status=$?
probe_pid=""
cat "$work/probe.log"
[[ $probe_status -eq 0 ]] || fail "the test client failed"

"$probe" check "$work/probe" "$work/rec/JOXTRAM Rec 1 DI.wav" "$work/rec/JOXTRAM Rec 1 Amp.wav" \
  || fail "the recordings are not what the program's ports carried"
[[ ! -e "$work/rec/JOXTRAM Rec 2 DI.wav" ]] || fail "a second recording was started"

grep -q 'name="filterState"' "$settings" || fail "the plug-in state was not saved"
grep -q 'name="windowX"' "$settings" || fail "the window position was not saved"
grep -q 'deviceType="JACK"' "$settings" || fail "the audio set-up was not saved"

# The player's interface unplugged for one start: the program plays through what the server
# has, and the stored choice outlives the quit.
start_program '<VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="Unplugged Interface"
                audioInputDeviceName="Unplugged Interface" audioDeviceRate="48000.0"/></VALUE>' JOXTRAM:out_2 ''
quit_program
grep -q 'audioOutputDeviceName="Unplugged Interface"' "$settings" || fail "the unplugged interface was forgotten"
grep -q 'name="windowX"' "$settings" || fail "the other settings were not saved"

echo "PASS"
