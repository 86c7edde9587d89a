#!/bin/sh
# zx81load run for real on the files and streams that careless tools harm or
# hang on, in a temporary folder: recordings through pipes and FIFOs,
# headers that say the impossible, many channels; outputs that are the
# recording, links, devices, FIFOs and long names; a file-size limit and
# signals while the output is written.
#   file_safety.sh ZX81SAVE ZX81LOAD TEST_FILES SIGNAL_LIBRARY CASE [ARGUMENTS]
# SIGNAL_LIBRARY is preloaded to send a signal while the temporary file is
# written. Exit status 0 passed, 1 failed, 77 skipped (a tool the case needs
# is missing, or the signal is ignored by whoever started the test).
set -u
save=$1 load=$2 files=$3 signal_library=$4 case=$5
shift 5
. "$(cd "$(dirname "$0")/../support" && pwd)/test_steps.sh"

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

# no_temporary_file FOLDER...: no temporary file of zx81load is left there
no_temporary_file() {
    for folder in "$@"; do
        [ "$(ls -A "$folder" | grep -c '^\.zx81load-')" = 0 ] || fail "a temporary file was left in $folder: $(ls -A "$folder")"
    done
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
    grep -q 'ends inside the program GAME at byte [0-9]* of 2000: it stops before the program ends; record the whole program$' file.heard || fail "cut: $(cat file.heard)"
    # The P-file itself, from a pipe.
    cat "recording.$extension" | "$load" /dev/stdin piped.p >/dev/null 2>&1 || fail "load from a pipe"
    cmp GAME.p piped.p || fail "the P-file from a pipe differs"
    ;;
stream_copy) # Ogg's reader seeks to the end of the file: a stream of it is
             # heard from a copy in TMPDIR; where none can be made, the
             # recording cannot be read, and the reason is given. A raw
             # stream is heard as it comes, and needs none.
    need_sox
    make_program GAME 300
    sox -V1 -t raw -r 22050 -e unsigned -b 8 -c 1 GAME.raw -r 44100 GAME.ogg || fail "sox"
    cat GAME.ogg | TMPDIR=$work/nowhere "$load" /dev/stdin >out.txt 2>err.txt && fail "status 0 without a copy"
    [ "$(cat err.txt)" = "zx81load: /dev/stdin: cannot read: No such file or directory" ] ||
        fail "stderr: $(cat err.txt)"
    mkdir copies
    cat GAME.ogg | TMPDIR=$work/copies "$load" /dev/stdin >out.txt 2>err.txt || fail "from a copy: $(cat err.txt)"
    [ -z "$(ls -A copies)" ] || fail "a copy was left: $(ls -A copies)"
    cat GAME.raw | TMPDIR=$work/nowhere "$load" /dev/stdin >out.txt 2>err.txt || fail "raw: $(cat err.txt)"
    ;;
standard_input) # - is standard input as a recording, a take and --verify's
                # FILE.p, and standard output as OUTPUT.p and OUT.p
    make_program GAME 300
    echo "not a recording" >./-
    cat GAME.raw | "$load" - loaded.p >out.txt 2>err.txt || fail "- from a pipe: $(cat err.txt)"
    cmp GAME.p loaded.p || fail "the P-file from - differs"
    [ "$(cat out.txt)" = "GAME: 300 bytes" ] || fail "stdout: $(cat out.txt)"
    "$load" - loaded.p <GAME.raw >out.txt 2>err.txt || fail "- from a file: $(cat err.txt)"
    cmp GAME.p loaded.p || fail "the P-file from - as a file differs"
    "$load" GAME.raw - >stdout.p 2>err.txt || fail "- as OUTPUT.p: $(cat err.txt)"
    cmp GAME.p stdout.p || fail "the P-file on standard output differs"
    "$load" --verify - GAME.raw <GAME.p >out.txt 2>err.txt || fail "--verify -: $(cat err.txt)"
    cat GAME.raw | "$load" --recover - - >recovered.p 2>err.txt || fail "--recover - -: $(cat err.txt)"
    cmp GAME.p recovered.p || fail "the rebuilt P-file on standard output differs"
    # Standard input is read once; a TZX is a tape file by its name alone.
    expect 2 "zx81load: standard input (-) is read once: give RECORDING or --verify's FILE.p as a file" \
        --verify - -
    "$load" GAME.raw game.tzx >/dev/null 2>&1 || fail "a TZX of the recording"
    cat game.tzx | "$load" - >out.txt 2>err.txt && fail "status 0 for a TZX through a pipe"
    [ "$(cat err.txt)" = "zx81load: -: cannot read: a TZX tape file is read by its name, not from a pipe or standard input" ] ||
        fail "a TZX through a pipe: $(cat err.txt)"
    # What comes through - is named so, and a stream of silence is said to be one.
    head -c 100000 /dev/zero | tr '\000' '\200' | "$load" - >out.txt 2>err.txt && fail "status 0 for silence"
    [ "$(cat err.txt)" = "zx81load: -: the recording holds only silence: every sample is the same" ] ||
        fail "silence through a pipe: $(cat err.txt)"
    "$load" - </dev/null >out.txt 2>err.txt && fail "status 0 for nothing"
    [ "$(cat err.txt)" = "zx81load: -: the file holds no sound" ] || fail "nothing through a pipe: $(cat err.txt)"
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
        expect 1 "zx81load: edge.wav: the recording holds only silence: every sample is the same" edge.wav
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
    make_program GAME 148 i=1 o=1
    "$files" wav GAME.raw 22050:300:8:300 many.wav || fail "test_files wav"
    expect 0 "" --channel 300 many.wav loaded.p
    [ "$(cat out.txt)" = "GAME: 148 bytes" ] || fail "stdout: $(cat out.txt)"
    cmp GAME.p loaded.p || fail "loaded.p differs from GAME.p"
    expect 1 "zx81load: many.wav: no program found" --channel 299 many.wav
    expect 1 "zx81load: many.wav: there is no channel 301: the recording has 300" --channel 301 many.wav
    ;;
same_file) # the recording itself as the output, under any name: refused, untouched
    make_program GAME 300
    cp GAME.raw rec.raw && ln rec.raw hard.raw && ln -s rec.raw soft.raw && mkdir folder || fail "setup"
    for output in rec.raw ./rec.raw folder/../rec.raw "$PWD/rec.raw" hard.raw soft.raw; do
        expect 1 "zx81load: $output: cannot write: it is the recording itself" rec.raw "$output"
        [ ! -s out.txt ] || fail "stdout: $(cat out.txt)"
        cmp -s rec.raw GAME.raw || fail "the recording was changed through $output"
        [ -L soft.raw ] || fail "the link soft.raw was replaced"
    done
    expect 1 "zx81load: rec.raw: cannot write: it is the recording itself" soft.raw rec.raw
    # A FIFO read and then written would wait for a reader forever.
    mkfifo fifo || fail "mkfifo"
    cat GAME.raw >fifo 2>/dev/null &
    expect 1 "zx81load: fifo: cannot write: it is the recording itself" fifo fifo
    wait
    no_temporary_file . folder
    ;;
outputs) # links are followed, devices and FIFOs written in place
    make_program GAME 300
    # a link to a file: the file gets the program and its mode, the link stays
    echo old >target.p && chmod 640 target.p && ln -s target.p link.p || fail "setup"
    expect 0 "" GAME.raw link.p
    [ -L link.p ] || fail "link.p is no longer a link"
    cmp GAME.p target.p || fail "target.p does not hold the program"
    [ "$(stat -c %a target.p)" = 640 ] || fail "target.p has the mode $(stat -c %a target.p), not 640"
    # two links, the second into another folder, relative: the temporary
    # file goes beside the target
    mkdir sub && echo old >sub/deep.p && ln -s deep.p sub/near.p && ln -s sub/near.p far.p || fail "setup"
    expect 0 "" GAME.raw far.p
    [ -L far.p ] && [ -L sub/near.p ] || fail "a link was replaced"
    cmp GAME.p sub/deep.p || fail "sub/deep.p does not hold the program"
    # a dangling link: its target is made
    ln -s made.p dangling.p || fail "setup"
    expect 0 "" GAME.raw dangling.p
    [ -L dangling.p ] || fail "dangling.p is no longer a link"
    cmp GAME.p made.p || fail "made.p does not hold the program"
    # links in a loop, and a folder
    ln -s loop2 loop1 && ln -s loop1 loop2 || fail "setup"
    expect 1 "zx81load: loop1: cannot write: Too many levels of symbolic links" GAME.raw loop1
    expect 1 "zx81load: sub: cannot write: Is a directory" GAME.raw sub
    # a FIFO: its reader gets the P-file, and it stays a FIFO
    mkfifo out.fifo || fail "mkfifo"
    cat out.fifo >from_fifo.p &
    expect 0 "" GAME.raw out.fifo
    wait
    [ -p out.fifo ] || fail "out.fifo is no longer a FIFO"
    cmp GAME.p from_fifo.p || fail "the FIFO's reader did not get the program"
    # /dev/null takes it and stays the device it is
    expect 0 "" GAME.raw /dev/null
    [ -c /dev/null ] || fail "/dev/null is no longer a character device"
    # standard output as the output: only the P-file goes there, into a pipe
    # or onto a file
    "$load" GAME.raw /dev/stdout 2>err.txt | cat >from_pipe.p
    cmp GAME.p from_pipe.p || fail "the P-file through /dev/stdout into a pipe differs"
    echo old >from_stdout.p
    "$load" GAME.raw /dev/stdout >from_stdout.p 2>err.txt || fail "/dev/stdout onto a file: $(cat err.txt)"
    cmp GAME.p from_stdout.p || fail "the P-file through /dev/stdout onto a file differs"
    [ ! -s err.txt ] || fail "stderr: $(cat err.txt)"
    no_temporary_file . sub
    ;;
long_names) # the temporary name fits wherever the output's name fits
    make_program GAME 300
    mkdir folder || fail "mkdir"
    for length in 251 255; do
        name=folder/$(head -c "$length" /dev/zero | tr '\000' n)
        expect 0 "" GAME.raw "$name"
        cmp GAME.p "$name" || fail "the name of $length characters does not hold the program"
    done
    name=folder/$(head -c 256 /dev/zero | tr '\000' n)
    expect 1 "zx81load: $name: cannot write: File name too long" GAME.raw "$name"
    no_temporary_file . folder
    ;;
file_size_limit) # past ulimit -f the write fails, is reported, and leaves the old file
    make_program GAME 2000
    echo old >out.p
    (ulimit -f 1 && exec "$load" GAME.raw out.p) >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "status $status, stderr: $(cat err.txt)"
    [ "$(cat err.txt)" = "zx81load: out.p: cannot write: File too large" ] || fail "stderr: $(cat err.txt)"
    [ ! -s out.txt ] || fail "stdout: $(cat out.txt)"
    [ "$(cat out.p)" = old ] || fail "out.p was changed"
    no_temporary_file .
    ;;
signal) # NUMBER: the signal arrives while the temporary file waits for its rename
    number=$1
    ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
    if [ $((0x$ignored >> (number - 1) & 1)) = 1 ]; then
        echo "SKIPPED: signal $number is ignored by whoever started the test"
        exit $SKIPPED
    fi
    make_program GAME 2000
    echo old >out.p
    ZX81LOAD_TEST_SIGNAL=$number LD_PRELOAD=$signal_library "$load" GAME.raw out.p >out.txt 2>err.txt
    status=$?
    [ $status -eq $((128 + number)) ] || fail "status $status, not ended by signal $number; stderr: $(cat err.txt)"
    [ "$(cat out.p)" = old ] || fail "out.p was changed"
    no_temporary_file .
    ;;
ignored_signal) # NUMBER: a run started with the signal ignored keeps it ignored
    number=$1
    make_program GAME 2000
    trap '' "$number"
    ZX81LOAD_TEST_SIGNAL=$number LD_PRELOAD=$signal_library "$load" GAME.raw out.p >out.txt 2>err.txt
    status=$?
    [ $status -eq 0 ] || fail "status $status, stderr: $(cat err.txt)"
    cmp GAME.p out.p || fail "out.p does not hold the program"
    no_temporary_file .
    ;;
standard_output) # what cannot be written to standard output fails the run
    make_program GAME 300
    full="zx81load: standard output: cannot write: No space left on device"
    # STATUS|STDERR|ARGUMENTS, with standard output the full device; a run
    # that prints nothing there has nothing to lose
    while IFS='|' read -r want_status want_error arguments; do
        # shellcheck disable=SC2086 # the arguments are words
        "$load" $arguments >/dev/full 2>err.txt
        status=$?
        [ $status -eq "$want_status" ] || fail "$arguments: status $status, stderr: $(cat err.txt)"
        [ "$(cat err.txt)" = "$want_error" ] || fail "$arguments: stderr: $(cat err.txt)"
    done <<EOF
1|$full|--list GAME.raw
1|$full|GAME.raw
1|$full|GAME.raw loaded.p
1|$full|--verify GAME.p GAME.raw
1|$full|--help
1|$full|--version
2|zx81load: unknown option --fast (see zx81load --help)|--fast GAME.raw
EOF
    cmp GAME.p loaded.p || fail "loaded.p does not hold the program"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "passed: $case $*"
