#!/bin/sh
# One round trip or refusal of zx81load, run for real on files in a
# temporary folder: zx81save writes the recording, sox (where a case needs
# it) changes it as a sound card, a cable or a tape would, and zx81load must
# give back the P-file byte for byte, or refuse with the right message.
#   round_trip.sh ZX81SAVE ZX81LOAD TEST_FILES MACHINE_SIGNAL CASE [ARGUMENTS]
# Exit status 0 passed, 1 failed, 77 skipped (sox is missing).
set -u
save=$1 load=$2 files=$3 machine=$4 case=$5
shift 5
. "$(cd "$(dirname "$0")/../support" && pwd)/test_steps.sh"

# to_sound RAW OUT [OPTIONS] [: EFFECTS]: the recording through sox, with
# OPTIONS for the output file and EFFECTS after it
to_sound() {
    raw=$1 out=$2
    shift 2
    options=
    while [ $# -gt 0 ] && [ "$1" != : ]; do
        options="$options $1"
        shift
    done
    [ $# -gt 0 ] && shift
    # shellcheck disable=SC2086 # the options are words
    sox -V1 -t raw -r 22050 -e unsigned -b 8 -c 1 "$raw" $options "$out" "$@" || fail "sox $options $out $*"
}

# expect_load RECORDING NAME [zx81load options]: loads NAME.p back exactly
expect_load() {
    recording=$1 name=$2
    shift 2
    rm -f loaded.p
    "$load" "$@" "$recording" loaded.p >out.txt 2>err.txt
    status=$?
    [ $status -eq 0 ] || fail "status $status, stderr: $(cat err.txt)"
    [ ! -s err.txt ] || fail "stderr: $(cat err.txt)"
    size=$(wc -c <"$name.p" | tr -d ' ')
    [ "$(cat out.txt)" = "$name: $size bytes" ] || fail "stdout: $(cat out.txt)"
    cmp "$name.p" loaded.p || fail "loaded.p differs from $name.p"
}

# expect_refusal PATTERN RECORDING [zx81load options]: status 1, the one
# line on stderr matches the shell PATTERN, and no P-file is left behind
expect_refusal() {
    pattern=$1 recording=$2
    shift 2
    "$load" "$@" "$recording" loaded.p >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "status $status, stderr: $(cat err.txt)"
    [ "$(wc -l <err.txt | tr -d ' ')" = 1 ] || fail "stderr is not one line: $(cat err.txt)"
    case $(cat err.txt) in
    $pattern) ;;
    *) fail "stderr: $(cat err.txt), wanted: $pattern" ;;
    esac
    [ ! -s out.txt ] || fail "stdout: $(cat out.txt)"
    [ "$(ls | grep -c -e '^loaded\.p')" = 0 ] || fail "a P-file was left: $(ls)"
}

# silence SAMPLES: raw silence (0x80) on standard output
silence() {
    head -c "$1" /dev/zero | tr '\000' '\200'
}

# poke FILE OFFSET HEX...: puts the bytes given in hex at OFFSET of FILE
poke() {
    file=$1 offset=$2
    shift 2
    printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek="$offset" conv=notrunc 2>/dev/null ||
        fail "poke $file"
}

# gap_at RAW FROM: the sample in the middle of the first gap of 29 silent
# samples in zx81save's stream RAW after sample FROM
gap_at() {
    od -An -v -tu1 -w1 "$1" | awk -v from="$2" \
        'NR > from && $1 == 128 { if (++run == 15) { print NR - 1; exit } } $1 != 128 { run = 0 }'
}

case $case in
machine) # the ZX81's own SAVE signal at RATE, pulses up or down, then
         # EFFECTS through sox: machine RATE up|down [EFFECTS]
    need_sox
    "$files" program 1000 1000 GAME.p || fail "test_files program"
    rate=$1 direction=$2
    shift 2
    "$machine" GAME.p GAME "$rate" machine.wav "$direction" || fail "machine_signal"
    if [ $# -gt 0 ]; then
        sox -V1 machine.wav -b 16 heard.wav "$@" || fail "sox $*"
    else
        cp machine.wav heard.wav
    fi
    expect_load heard.wav GAME
    ;;
machine_inverted) # the machine's signal with its pulses down after a
                  # cassette deck: refused as the machine refuses it, with
                  # the advice to invert it, which --invert follows
    need_sox
    "$files" program 1000 1000 GAME.p || fail "test_files program"
    "$machine" GAME.p GAME 22050 machine.wav down || fail "machine_signal"
    sox -V1 machine.wav -b 16 heard.wav highpass -1 100 lowpass -1 4000 || fail "sox"
    expect_refusal "zx81load: heard.wav: *; with the polarity inverted GAME loads: --invert loads it" heard.wav
    "$load" --list heard.wav >list.txt 2>err.txt && fail "--list status 0"
    grep -q "^with the polarity inverted: GAME, 1000 bytes, 5.000 to [0-9.]* seconds, loads; --invert loads it$" list.txt ||
        fail "--list: $(cat list.txt)"
    sox -V1 heard.wav upright.wav vol -1 || fail "sox vol -1"
    expect_load upright.wav GAME
    # --invert hears it as sox's vol -1 turned it: it loads, from a rebuild
    # too; and on the recording turned the right way up it advises against
    # itself.
    expect_load heard.wav GAME --invert
    "$load" --invert --recover rebuilt.p heard.wav >out.txt 2>err.txt || fail "--recover --invert: $(cat err.txt)"
    cmp GAME.p rebuilt.p || fail "--recover --invert wrote other bytes"
    rm -f loaded.p
    expect_refusal "zx81load: upright.wav: *; with the polarity as recorded GAME loads: leave out --invert" \
        upright.wav --invert
    "$load" --list --invert upright.wav >list.txt 2>err.txt && fail "--list --invert status 0"
    grep -q "^with the polarity as recorded: GAME, 1000 bytes, 5.000 to [0-9.]* seconds, loads; leave out --invert$" \
        list.txt || fail "--list --invert: $(cat list.txt)"
    ;;
dither) # zx81save's stream through EFFECTS, written back as 8-bit with sox's
        # dither (repeatable with -R): the dither in the silence is no signal
    need_sox
    make_program GAME 2000
    sox -V1 -R -t raw -r 22050 -e unsigned -b 8 -c 1 GAME.raw -e unsigned -b 8 dithered.wav "$@" ||
        fail "sox $*"
    expect_load dithered.wav GAME
    ;;
speed_refused) # zx81save's stream played at a SPEED the machine cannot follow
    need_sox
    make_program GAME 2000
    to_sound GAME.raw fast.wav -b 16 : speed "$1"
    expect_refusal "zx81load: fast.wav: no program found" fast.wav
    ;;
short_lead_in) # the shipped example with 10 ms of silence before its name
    cp "$1" HELLO.p || fail "copy $1"
    "$save" HELLO.p bare.raw i=0 >/dev/null || fail "zx81save HELLO.p"
    { silence 220; cat bare.raw; } >hello.raw
    expect_load hello.raw HELLO
    ;;
clicks) # a 16-bit recording at a fifth of full scale, with a click of one
        # full-scale sample in the lead-in and one in a gap between two bits
    need_sox
    make_program GAME 2000
    to_sound GAME.raw quiet.raw -t raw -e signed -b 16 : vol 0.25
    gap=$(gap_at GAME.raw 200000)
    [ -n "$gap" ] || fail "no gap in the data"
    poke quiet.raw 20000 ff 7f
    poke quiet.raw $((2 * gap)) ff 7f
    sox -V1 -t raw -r 22050 -e signed -b 16 -c 1 quiet.raw clicks.wav || fail "sox clicks.wav"
    expect_load clicks.wav GAME
    ;;
not_a_number) # a float WAV with a NaN and an infinity in the silence
    need_sox
    make_program GAME 2000
    to_sound GAME.raw float.wav -e floating-point -b 32
    data=$(grep -obUa data float.wav | head -n 1 | cut -d: -f1)
    [ -n "$data" ] || fail "no data chunk"
    poke float.wav $((data + 8 + 4 * 5000)) 00 00 c0 7f
    poke float.wav $((data + 8 + 4 * 15000)) 00 00 80 7f
    expect_load float.wav GAME
    ;;
plain) # zx81save's own stream, as it is
    make_program GAME "$1"
    expect_load GAME.raw GAME
    ;;
broken) # bytes that arrive whole but are no program: the tape has no
    # checksum, so LOAD takes them without a word; zx81load does not call
    # them loaded, writes nothing, and --force writes them as they arrived
    make_program GAME "$1"
    "$load" GAME.raw loaded.p >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "status $status, stderr: $(cat err.txt)"
    [ ! -e loaded.p ] || fail "written without --force"
    [ "$(cat err.txt)" = "zx81load: GAME.raw: GAME arrives whole, but its bytes do not hold together as a program: the machine would load it wrongly (zx81list --check names the faults)" ] ||
        fail "stderr: $(cat err.txt)"
    "$load" --force GAME.raw loaded.p >/dev/null 2>&1
    [ $? -eq 1 ] || fail "--force: not status 1"
    cmp GAME.p loaded.p || fail "--force wrote other bytes than arrived"
    "$load" --list GAME.raw >list.txt 2>&1 && fail "--list status 0"
    grep -q "^  length    $1 bytes, does not load$" list.txt || fail "--list: $(cat list.txt)"
    grep -q "^  problems  its bytes do not hold together as a program" list.txt || fail "--list: $(cat list.txt)"
    ;;
example) # the shipped example, its name taken from its file name
    cp "$1" HELLO.p || fail "copy $1"
    "$save" HELLO.p hello.raw >/dev/null || fail "zx81save HELLO.p"
    expect_load hello.raw HELLO --name HELLO
    # --list checks what loaded as a BASIC program: the example is sound.
    "$load" --list hello.raw >list.txt 2>err.txt || fail "--list status $?: $(cat err.txt)"
    grep -qx "  check     sound; needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81" list.txt ||
        fail "check: $(cat list.txt)"
    ;;
sox) # the stream through sox: output options and effects follow
    need_sox
    make_program GAME 2000
    out=$1
    shift
    to_sound GAME.raw "$out" "$@"
    expect_load "$out" GAME
    ;;
noise) # white noise 20 dB below the pulses, over the whole recording
    need_sox
    make_program GAME 2000
    to_sound GAME.raw GAME.wav -b 16
    seconds=$(soxi -D GAME.wav)
    sox -R -V1 -n -r 22050 -b 16 noise.wav synth "$seconds" whitenoise vol 0.08 || fail "sox noise"
    sox -V1 -m -v 1 GAME.wav -v 1 noise.wav -b 16 noisy.wav || fail "sox mix"
    expect_load noisy.wav GAME
    ;;
gaps) # zx81save's gaps before 1 bits (p) and 0 bits (q)
    make_program GAME 2000 "p=$1" "q=$2"
    expect_load GAME.raw GAME
    ;;
gaps_refused) # gaps the machine cannot read: PATTERN P Q
    make_program GAME 2000 "p=$2" "q=$3"
    expect_refusal "$1" GAME.raw
    ;;
cut) # the recording ends inside the data
    make_program GAME 2000
    head -c 500000 GAME.raw >cut.raw
    expect_refusal "zx81load: cut.raw: the recording ends inside the program GAME at byte * of 2000: it stops before the program ends; record the whole program" cut.raw
    ;;
pause) # a pause of 6.4 ms (141 samples) in the middle of the data
    make_program GAME 2000
    { head -c 500000 GAME.raw; silence 141; tail -c +500001 GAME.raw; } >pause.raw
    expect_refusal "zx81load: pause.raw: time-out inside the data of GAME at * seconds, at byte * of 2000: the signal breaks off inside the program there and the machine gives up; record it again (at another volume, with a cleaned tape head) and rebuild it from the takes with --recover" \
        pause.raw
    ;;
stereo) # the tape on the right channel only, silence on the left, and a
        # take cut short on the left: each load names the channel that loads
    need_sox
    make_program GAME 300
    to_sound GAME.raw right.wav -b 16
    sox -V1 -D -n -r 22050 -c 1 -b 16 left.wav trim 0 "$(soxi -D right.wav)" || fail "sox left.wav"
    sox -V1 -M left.wav right.wav stereo.wav || fail "sox -M"
    expect_refusal "zx81load: stereo.wav: no program found on channel 1; the signal is on channel 2: --channel 2 loads it" \
        stereo.wav
    expect_refusal "zx81load: stereo.wav: no program named GAME on channel 1; the signal is on channel 2: --channel 2 loads it" \
        stereo.wav --name game
    expect_load stereo.wav GAME --channel 2
    rm -f loaded.p
    expect_refusal "zx81load: stereo.wav: no program named OTHER on the recording" stereo.wav --name other
    head -c 100000 GAME.raw >cut.raw
    to_sound cut.raw cut.wav -b 16
    sox -V1 -M cut.wav right.wav cut_stereo.wav || fail "sox -M"
    expect_refusal "zx81load: cut_stereo.wav: time-out inside the data of GAME at * seconds, at byte * of 300: *; on channel 2 GAME loads: --channel 2 loads it" \
        cut_stereo.wav
    ;;
noise_before) # a burst of noise before the program, which the machine
              # starts to read as a name and gives up on: named as noise
              # after the programs, and --list loads; a real program cut
              # early before the same program stays a failure
    need_sox
    cp "$1" GAME.p || fail "copy $1"
    "$save" GAME.p GAME.raw >/dev/null || fail "zx81save GAME.p"
    to_sound GAME.raw tape.wav
    sox -R -V1 -n -r 22050 -c 1 -b 8 -e unsigned noise.wav synth 0.6 pinknoise vol 0.9 || fail "sox noise"
    sox -V1 noise.wav tape.wav both.wav || fail "sox both.wav"
    "$load" --list both.wav >list.txt 2>err.txt || fail "--list status $?: $(cat err.txt) $(cat list.txt)"
    [ "$(grep -c '^program ' list.txt)" = 1 ] && grep -qx "program 1: GAME" list.txt || fail "--list: $(cat list.txt)"
    grep -q '^noise at [0-9.]* to [0-9.]* seconds: the machine starts to read it and gives up$' list.txt ||
        fail "no noise line: $(cat list.txt)"
    expect_load both.wav GAME
    # A .p81 of what loads holds the program alone, and the noise is no failure.
    "$load" both.wav all.p81 >out.txt 2>err.txt || fail "both.wav to all.p81: status $?: $(cat err.txt)"
    [ ! -s err.txt ] || fail "both.wav to all.p81 says: $(cat err.txt)"
    { printf '\054\046\062\252'; cat GAME.p; } >expected.p81
    cmp -s all.p81 expected.p81 || fail "all.p81 is not GAME alone"
    { head -c 27000 GAME.raw; silence 30000; cat GAME.raw; } >early.raw
    "$load" --list early.raw >list.txt 2>err.txt && fail "--list of early.raw: status 0"
    grep -qx "program 1: GAME" list.txt && grep -qx "  length    not known, does not load" list.txt ||
        fail "the program cut early is not a failure: $(cat list.txt)"
    ! grep -q '^noise' list.txt || fail "the program cut early is called noise: $(cat list.txt)"
    ;;
no_sound) # files without a sample, or with every sample the same, say so;
          # one sample apart is sound, in which no program is found
    need_sox
    : >empty.raw
    expect_refusal "zx81load: empty.raw: the file holds no sound" empty.raw
    sox -V1 -n -r 22050 -c 1 -b 16 empty.wav trim 0 0 || fail "sox empty.wav"
    expect_refusal "zx81load: empty.wav: the file holds no sound" empty.wav
    "$load" --list empty.wav >out.txt 2>err.txt && fail "--list of empty.wav: status 0"
    [ "$(cat err.txt)" = "zx81load: empty.wav: the file holds no sound" ] || fail "--list: $(cat err.txt)"
    sox -V1 -D -n -r 22050 -c 1 -b 16 silent.wav trim 0 2 || fail "sox silent.wav"
    expect_refusal "zx81load: silent.wav: the recording holds only silence: every sample is the same" silent.wav
    silence 30000 >almost.raw
    poke almost.raw 20000 81
    expect_refusal "zx81load: almost.raw: no program found" almost.raw
    ;;
wrong_name) # LOAD "OTHER" on a recording of GAME
    make_program GAME 300
    expect_refusal "zx81load: GAME.raw: no program named OTHER on the recording" GAME.raw --name other
    ;;
nameless) # zx81save with an empty name writes no name: the machine takes
          # the first data bytes, up to VARS's low byte 0x96, as the name
    "$files" program 300 1 game.p || fail "test_files"
    mkdir dir && cp game.p dir/.p && "$save" dir/.p nameless.raw >/dev/null 2>&1
    "$load" --verify game.p nameless.raw >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "status $status"
    [ "$(cat err.txt)" = "zx81load: nameless.raw: does not match game.p: the recording holds no name, so the machine took the first 29 bytes of the program as the name  [0A] .[41]0[41]O[41]  P[41]         [5D][40] [02]  [7F]" ] ||
        fail "stderr: $(cat err.txt)"
    ;;
several) # three programs, separated by silence and noise: listed, each loaded by name
    make_program ONE 300
    make_program TWO 148
    make_program THREE 2000 p=20 q=40
    "$files" noise 2 7 noise.raw || fail "test_files noise"
    cat noise.raw ONE.raw noise.raw TWO.raw noise.raw THREE.raw noise.raw >all.raw
    "$load" --list all.raw >list.txt 2>err.txt || fail "--list status $?: $(cat err.txt)"
    grep -c '^program [0-9]*:' list.txt | grep -qx 3 || fail "not three programs: $(cat list.txt)"
    n=1
    for name in ONE TWO THREE; do
        size=$(wc -c <"$name.p" | tr -d ' ')
        grep -qx "program $n: $name" list.txt || fail "no program $n: $name in $(cat list.txt)"
        grep -qx "  length    $size bytes, loads" list.txt || fail "no length $size in $(cat list.txt)"
        expect_load all.raw "$name" --name "$name"
        n=$((n + 1))
    done
    [ "$(grep -c '^  problems  none$' list.txt)" = 3 ] || fail "problems: $(cat list.txt)"
    [ "$(grep -c '^  check     sound; ' list.txt)" = 3 ] || fail "check: $(cat list.txt)"
    ;;
errors) # the command line and the files: exact status and one-line messages
    make_program GAME 300
    # expect STATUS STDERR ARGUMENTS...: the run ends with STATUS and STDERR
    expect() {
        want_status=$1 want_error=$2
        shift 2
        "$load" "$@" >out.txt 2>err.txt
        status=$?
        [ $status -eq "$want_status" ] || fail "$*: status $status, stderr: $(cat err.txt)"
        [ "$(cat err.txt)" = "$want_error" ] || fail "$*: stderr: $(cat err.txt)"
    }
    expect 2 "zx81load: no RECORDING given (see zx81load --help)"
    expect 2 "zx81load: unknown option --fast (see zx81load --help)" --fast GAME.raw
    expect 2 "zx81load: option --name needs a value (see zx81load --help)" GAME.raw --name
    expect 2 "zx81load: option --rate: bad number 22k" --rate=22k GAME.raw
    expect 2 "zx81load: option --name: the ZX81 has no character ~ for a name" --name "A~" GAME.raw
    expect 2 "zx81load: too many arguments: c (see zx81load --help)" a b c
    expect 2 "zx81load: --list takes no OUTPUT.p, --verify or --name" --list GAME.raw x.p
    expect 2 "zx81load: --verify takes no OUTPUT.p" --verify GAME.p GAME.raw x.p
    # Empty values and names: a script's empty variable names no file, and
    # an empty --name is not LOAD "" (that is no --name at all).
    for option in --verify --name --rate --channel; do
        expect 2 "zx81load: option $option needs a value, not an empty one (see zx81load --help)" "$option=" GAME.raw
        expect 2 "zx81load: option $option needs a value, not an empty one (see zx81load --help)" "$option" "" GAME.raw
    done
    expect 2 "zx81load: the file name given as RECORDING is empty (see zx81load --help)" ""
    expect 2 "zx81load: the file name given as OUTPUT.p is empty (see zx81load --help)" GAME.raw ""
    [ "$(ls -A | grep -c zx81load)" = 0 ] || fail "an empty OUTPUT.p left a file: $(ls -A)"
    # Rates that cannot carry the signal, or beyond reason; the limits pass.
    expect 2 "zx81load: option --rate: 1 Hz is too low to carry the signal (8000 Hz at the least)" --rate 1 GAME.raw
    expect 2 "zx81load: option --rate: 7999 Hz is too low to carry the signal (8000 Hz at the least)" --rate=7999 GAME.raw
    expect 2 "zx81load: option --rate: 1000001 Hz is more than zx81load takes (1000000 Hz at the most)" \
        --rate 1000001 GAME.raw
    head -c 300000 /dev/zero | tr '\000' '\200' >silence.raw
    expect 1 "zx81load: silence.raw: the recording holds only silence: every sample is the same" --rate 8000 silence.raw
    expect 1 "zx81load: silence.raw: the recording holds only silence: every sample is the same" --rate 1000000 silence.raw
    expect 1 "zx81load: missing.wav: cannot read: No such file or directory" missing.wav
    # A control character in a path or an option is shown as \xHH, never
    # sent to the terminal.
    esc=$(printf '\033')
    expect 1 'zx81load: missing\x1B[2J.wav: cannot read: No such file or directory' "missing${esc}[2J.wav"
    tr -d '\033' <err.txt | cmp -s - err.txt || fail "an ESC byte reached stderr"
    expect 2 'zx81load: unknown option --fast\x1B[31m (see zx81load --help)' "--fast${esc}[31m" GAME.raw
    tr -d '\033' <err.txt | cmp -s - err.txt || fail "an ESC byte reached stderr"
    expect 1 "zx81load: GAME.raw: there is no channel 2: the recording has 1" --channel 2 GAME.raw
    expect 1 "zx81load: no/such/dir.p: cannot write: No such file or directory" GAME.raw no/such/dir.p
    { cat GAME.p; printf 'x'; } >longer.p
    expect 1 "zx81load: GAME.raw: does not match longer.p: loaded 300 bytes, the file holds 301" \
        --verify longer.p GAME.raw
    { head -c 200 GAME.p; printf '\377'; tail -c +202 GAME.p; } >changed.p
    original=$(od -An -tx1 -j200 -N1 GAME.p | tr -d ' ' | tr 'a-f' 'A-F')
    expect 1 "zx81load: GAME.raw: does not match changed.p: byte 200 loaded as 0x$original, the file holds 0xFF" \
        --verify changed.p GAME.raw
    expect 1 "zx81load: silence.raw: the recording holds only silence: every sample is the same" silence.raw
    # Bytes that look like the start of an MPEG frame make libsndfile's MP3
    # decoder complain on standard error; only zx81load's one line is seen.
    { printf '\377\377'; head -c 75 /dev/zero; printf '\300'; head -c 40 /dev/zero | tr '\000' '\234'; } >mpeg.raw
    expect 1 "zx81load: mpeg.raw: no program found" --rate 89215 mpeg.raw
    expect 0 "" --help
    grep -q '^Usage: zx81load \[options\] RECORDING \[OUTPUT.p\]$' out.txt || fail "--help: $(cat out.txt)"
    expect 0 "" --version
    grep -q '^zx81load [0-9]' out.txt || fail "--version: $(cat out.txt)"
    expect 0 "" -- GAME.raw
    [ "$(cat out.txt)" = "GAME: 300 bytes" ] || fail "check only: $(cat out.txt)"
    [ "$(ls -A | grep -c zx81load)" = 0 ] || fail "a temporary file was left: $(ls -A)"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "passed: $case $*"
