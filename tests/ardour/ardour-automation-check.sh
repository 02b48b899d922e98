#!/bin/bash
# ardour-automation-check.sh PATH/TO/JOXTRAM.vst3 [BUFFER_SIZE...]
#
# An automation point after the start of playback changes nothing it does not set, in
# Ardour 7.3, headless on its dummy backend (ardour-automation-check.lua), at each buffer
# size given (default 1024 and 64): a session with the plug-in (FLOOD on) on a stereo track
# and a short note recorded and saved; then, in a new Ardour process, exported as it is and
# again with an automation lane for KAMI Level (KAMI off) stepping up 0.9 s after the note,
# while FLOOD's tail rings. Ardour runs its pre-roll with the transport stopped and then
# rolls. Passes when the two renders are the same to the bit. About 15 s a buffer size.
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
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1024 64)
STEP_TIMEOUT=${STEP_TIMEOUT:-120}

command -v python3 > /dev/null || { echo "python3 is needed to compare the renders" >&2; exit 2; }
CHECK_NAME=ardour-automation-check
. "$SCRIPT_DIR/ardour-setup.sh"

# The renders: 32-bit float WAV, no normalising, dithering or trimming.
PRESET_UUID=6b1f3c2e-8d4a-4e5f-9a10-2c3d4e5f6a7b
FORMAT_UUID=9e8d7c6b-5a49-4382-b1c0-d9e8f7a6b5c4
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
cat > "$XDG_CONFIG_HOME/ardour7/export/automation-check.format" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="automation-check float WAV" id="$FORMAT_UUID" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
EOF
cat > "$XDG_CONFIG_HOME/ardour7/export/automation-check.preset" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$PRESET_UUID" name="automation-check float WAV">
  <ExportFormat id="$FORMAT_UUID"/>
  <ExportFilename>
    <Folder relative="true" path="export"/>
    <Field name="label" enabled="false"/>
    <Field name="session" enabled="false"/>
    <Field name="snapshot" enabled="false"/>
    <Field name="timespan" enabled="true"/>
    <Field name="revision" enabled="false"/>
    <Field name="time" enabled="false" value="T_None"/>
    <Field name="date" enabled="false" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Compares two float WAV renders sample by sample: "same" or where they first differ.
compare() {
	python3 - "$1" "$2" << 'EOF'
import struct, sys

def samples(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit('not a WAV file: ' + path)
    at, channels = 12, 1
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if kind == b'fmt ':
            channels = struct.unpack('<H', data[at + 10:at + 12])[0]
        if kind == b'data':
            body = data[at + 8:at + 8 + size]
            return channels, struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    sys.exit('no data in ' + path)

channels, a = samples(sys.argv[1])
_, b = samples(sys.argv[2])
loudest = max((abs(x) for x in a), default=0.0)
for i, (x, y) in enumerate(zip(a, b)):
    if struct.pack('<f', x) != struct.pack('<f', y):
        print('differ from frame %d, channel %d: %g where %g (loudest sample %g)' % (i // channels, i % channels + 1, y, x, loudest))
        sys.exit(1)
if len(a) != len(b):
    print('lengths differ: %d and %d samples' % (len(a), len(b)))
    sys.exit(1)
print('the same to the bit: %d frames, %d channels, loudest sample %g' % (len(a) // channels, channels, loudest))
EOF
}

failed=0
# One Ardour process: mode, buffer size. True when it ended as it should.
run_step() {
	local mode=$1 size=$2
	local name=$mode-$size
	local log=$WORK/logs/$name.log
	env "${ARDOUR_ENV[@]}" AC_MODE="$mode" AC_SESSION_DIR="$WORK/sessions/$size" AC_BUFSIZE="$size" \
		AC_EXPORT_DIR="$WORK/exports/$size" AC_PRESET="$PRESET_UUID" \
		timeout -k 5 "$STEP_TIMEOUT" stdbuf -oL "$ALIB/luasession" "$SCRIPT_DIR/ardour-automation-check.lua" > "$log" 2>&1
	local rc=$?
	grep -E '^(PASS|FAIL|INFO): ' "$log"
	if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
		echo "FAIL: $name: Ardour did not return within ${STEP_TIMEOUT} s; see $log"
	elif [ $rc -gt 128 ]; then
		echo "FAIL: $name: Ardour crashed (signal $((rc - 128))); see $log"
	elif ! grep -q '^DONE failures=0' "$log"; then
		echo "FAIL: $name (exit $rc); see $log"
	else
		return 0
	fi
	return 1
}

for size in "${SIZES[@]}"; do
	echo "== buffer size $size"
	rm -rf "$WORK/sessions/$size" "$WORK/exports/$size"
	mkdir -p "$WORK/exports/$size"
	if ! run_step create "$size" || ! run_step export "$size"; then
		failed=1
		continue
	fi
	if result=$(compare "$WORK/exports/$size/plain.wav" "$WORK/exports/$size/automated.wav"); then
		echo "PASS: the render with the automation point: $result"
	else
		echo "FAIL: the render with the automation point: $result"
		failed=1
	fi
done

echo "Logs: $WORK/logs"
if [ $failed -eq 0 ]; then echo "RESULT: PASS"; exit 0; fi
echo "RESULT: FAIL"
exit 1
