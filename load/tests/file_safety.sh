#!/bin/sh
# zx81load run for real on the files and streams that careless tools harm or
# hang on, in a temporary folder: recordings through pipes and FIFOs,
# headers that say the impossible, many channels.
#   file_safety.sh ZX81SAVE ZX81LOAD TEST_FILES CASE [ARGUMENTS]
# Exit status 0 passed, 1 failed, 77 skipped (a tool the case needs is missing).
set -u
save=$1 load=$2 files=$3 case=$4
shift 4
SKIPPED=77
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAILED: $*"; exit 1; }

need_sox() {
    command -v sox >/dev/null 2>&1 || { echo "SKIPPED: sox is not installed"; exit $SKIPPED; }
}

# make_program NAME SIZE [zx81save settings]: NAME.p and its recording NAME.raw
make_program() {
    name=$1 size=$2
    shift 2
    "$files" program "$size" "$size" "$name.p" || fail "test_files program $size"
    "$save" "$name.p" "$name.raw" "-f$name" "$@" >/dev/null || fail "zx81save $name.p"
}

# expect STATUS PATTERN ARGUMENTS...: the run ends with STATUS and its
# standard error matches the shell PATTERN
expect() {
    want_status=$1 pattern=$2
    shift 2
    "$load" "$@" >out.txt 2>err.txt
    status=$?
    [ $status -eq "$want_status" ] || fail "$*: status $status, stderr: $(cat err.txt)"
    case $(cat err.txt) in
    $pattern) ;;
    *) fail "$*: stderr: $(cat err.txt), wanted: $pattern" ;;
    esac
}

# hear_four_ways FILE ARGUMENTS...: zx81load ARGUMENTS on FILE as a file,
# through a pipe, through a pipe that stalls after 7 bytes, and through a
# FIFO; what it prints, with the path as RECORDING, goes to way.txt for
# each way, followed by its status.
hear_four_ways() {
    file=$1
    shift
    "$load" "$@" "$file" >file.txt 2>&1
    echo "status $?" >>file.txt
    cat "$file" | "$load" "$@" /dev/stdin >pipe.txt 2>&1
    echo "status $?" >>pipe.txt
    { head -c 7 "$file"; sleep 0.5; tail -c +8 "$file"; } | "$load" "$@" /dev/stdin >stalled.txt 2>&1
    echo "status $?" >>stalled.txt
    rm -f fifo && mkfifo fifo || fail "mkfifo"
    cat "$file" >fifo &
    "$load" "$@" fifo >fifo.txt 2>&1
    echo "status $?" >>fifo.txt
    wait
    for way in file pipe stalled fifo; do
        sed -e "s#$file#RECORDING#" -e 's#/dev/stdin#RECORDING#' -e 's#fifo#RECORDING#' "$way.txt" >"$way.heard"
    done
    for way in pipe stalled fifo; do
        cmp -s file.heard "$way.heard" || fail "$* through a $way: $(cat "$way.heard"), as a file: $(cat file.heard)"
    done
}

case $case in
streams) # EXTENSION [SOX OPTIONS]: a pipe or a FIFO is heard exactly as the file
    extension=$1
    shift
    make_program GAME 2000
    if [ "$extension" = raw ]; then
        cp GAME.raw recording.raw
    else
        need_sox
        sox -V1 -t raw -r 22050 -e unsigned -b 8 -c 1 GAME.raw "$@" "recording.$extension" || fail "sox"
    fi
    hear_four_ways "recording.$extension" --list
    grep -q '^  length    2000 bytes, loads$' file.heard || fail "not loaded: $(cat file.heard)"
    hear_four_ways "recording.$extension"
    # A stream cut short inside the data, where the header (if any) says more
    # follows: the same place of failure every way.
    size=$(wc -c <"recording.$extension" | tr -d ' ')
    head -c $((size * 3 / 5)) "recording.$extension" >"cut.$extension"
    hear_four_ways "cut.$extension"
    grep -q 'ends inside the program GAME at byte [0-9]* of 2000' file.heard || fail "cut: $(cat file.heard)"
    # The P-file itself, from a pipe.
    cat "recording.$extension" | "$load" /dev/stdin piped.p >/dev/null 2>&1 || fail "load from a pipe"
    cmp GAME.p piped.p || fail "the P-file from a pipe differs"
    ;;
headers) # headers that say the impossible, and rates that cannot be heard
    make_program GAME 300
    head -c 100000 /dev/zero | tr '\000' '\200' >silence.raw
    # R:C:B of the WAV header and the reason after "cannot read: "
    while IFS='|' read -r header reason; do
        "$files" wav GAME.raw "$header:1" odd.wav || fail "test_files wav $header"
        expect 1 "zx81load: odd.wav: cannot read: $reason" odd.wav
    done <<'EOF'
1:1:8|a sample rate of 1 Hz is too low to carry the signal (8000 Hz at the least)
7999:1:8|a sample rate of 7999 Hz is too low to carry the signal (8000 Hz at the least)
1000001:1:8|a sample rate of 1000001 Hz is more than zx81load takes (1000000 Hz at the most)
0:1:8|broken WAV header: *
22050:0:8|broken WAV header: *
22050:1:0|broken WAV header: *
EOF
    # The rates at the limits are heard.
    for rate in 8000 1000000; do
        "$files" wav silence.raw "$rate:1:8:1" edge.wav || fail "test_files wav $rate"
        expect 1 "zx81load: edge.wav: no program found" edge.wav
    done
    # The mark of a sound format followed by nothing that makes sense is a
    # broken file of that format, not raw samples.
    while read -r mark format; do
        { printf '%s' "$mark"; head -c 100 /dev/zero; } >marked
        expect 1 "zx81load: marked: cannot read: broken $format header: *" marked
    done <<'EOF'
RIFF WAV
RIFX WAV
RF64 WAV
FORM AIFF
fLaC FLAC
OggS Ogg
.snd AU
caff CAF
EOF
    # Bytes that only look like a mark are raw samples.
    { printf 'RIFQ'; cat silence.raw; } >almost.raw
    expect 1 "zx81load: almost.raw: no program found" almost.raw
    ;;
channels) # 300 channels, the signal on the last: one read holds few frames
    make_program GAME 13 i=1 o=1
    "$files" wav GAME.raw 22050:300:8:300 many.wav || fail "test_files wav"
    expect 0 "" --channel 300 many.wav loaded.p
    [ "$(cat out.txt)" = "GAME: 13 bytes" ] || fail "stdout: $(cat out.txt)"
    cmp GAME.p loaded.p || fail "loaded.p differs from GAME.p"
    expect 1 "zx81load: many.wav: no program found" --channel 299 many.wav
    expect 1 "zx81load: many.wav: there is no channel 301: the recording has 300" --channel 301 many.wav
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "passed: $case $*"
