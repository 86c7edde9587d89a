#!/bin/bash
# zx81load against the machine: a recording made here (zx81save's stream or
# the ZX81's own SAVE signal, through a chain that users' recordings go
# through) is heard by the reference model of the machine (the ZX81 at the
# volumes a user tries) and by zx81load, whose verdict must be the
# machine's:
#  - status 0 only with the exact P-file, and only where the machine loads
#    it (never a wrong program, never a program the machine cannot load);
#  - where the machine loads it, status 0, or status 1 that names the bytes
#    at risk (a burst at the edge of a window, or ears that disagree);
#  - where the machine fails, status 1 and nothing written; when zx81load
#    says the program was heard whole anyway, --force writes it exactly.
#   machine_verdict.sh ZX81SAVE ZX81LOAD TEST_FILES MACHINE_SIGNAL MODEL CASE [ARGUMENTS]
# ZX81TAPE_MOST_TAKES, when set, caps the takes of a chain: the sanitizer
# build sets it to 1, since its run looks for faults of memory and behaviour
# on every path, which one take walks, while the verdicts of many takes are
# the release build's to count.
# Each take's verdict is printed: loads, warned (the machine loads, and
# zx81load names bytes at risk), fails, or heard (the machine fails, and
# zx81load heard the program whole anyway).
# Exit status 0 passed, 1 failed, 77 skipped (sox or ffmpeg is missing).
set -u
save=$1 load=$2 files=$3 machine=$4 model=$5 case=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/test_steps.sh"
. "$here/../support/recording_chains.sh"
need_sox

AT_RISK='loads, but the machine may read'
HEARD_ANYWAY='was heard whole anyway'

# make_source SOURCE SIZE: game.p, a BASIC program of about SIZE bytes, and
# its recording source.wav: zx81save's stream (save), or the machine's own
# signal at 44.1 kHz after a second of silence, its pulses up as it leaves
# the machine (machine) or down as an inverting deck gives them
# (machine_down)
make_source() {
    "$files" basic "$2" 3 game.p >/dev/null || fail "test_files basic $2"
    case $1 in
    save)
        "$save" game.p game.raw -fGAME >/dev/null || fail "zx81save"
        sox -V1 -t raw -r 22050 -e unsigned -b 8 -c 1 game.raw -e floating-point -b 32 source.wav || fail "sox"
        ;;
    machine) "$machine" game.p GAME 44100 source.wav up 1 >/dev/null || fail "machine_signal" ;;
    machine_down) "$machine" game.p GAME 44100 source.wav down 1 >/dev/null || fail "machine_signal" ;;
    *) fail "unknown source $1" ;;
    esac
}

# expect_verdict RECORDING [zx81load options]: zx81load on RECORDING says
# what the machine does of game.p; prints one word: loads, warned,
# fails or heard (the machine fails, zx81load heard it whole anyway)
expect_verdict() {
    recording=$1
    shift
    # The model reads what libsndfile reads: an MP4 file reaches it as the
    # sound that ffmpeg decodes from it, as a phone plays it.
    heard_by_model=$recording
    case $recording in
    *.m4a) ffmpeg -v quiet -y -i "$recording" model.wav || fail "ffmpeg $recording"; heard_by_model=model.wav ;;
    esac
    "$model" "$heard_by_model" game.p >model.txt 2>&1
    machine_loads=$?
    [ $machine_loads -le 1 ] || fail "model: $(cat model.txt)"
    rm -f out.p
    "$load" "$@" "$recording" out.p >out.txt 2>err.txt
    status=$?
    shows="; stderr: $(cat err.txt); the machine: $(tr '\n' ' ' <model.txt)"
    case $status in
    0)
        cmp -s out.p game.p || fail "a wrong program with status 0$shows"
        [ $machine_loads -eq 0 ] || fail "status 0 where the machine fails$shows"
        echo loads
        ;;
    1)
        [ ! -e out.p ] || fail "written without --force$shows"
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "not one line$shows"
        if [ $machine_loads -eq 0 ]; then
            grep -q "$AT_RISK" err.txt || fail "fails where the machine loads$shows"
            echo warned
        elif grep -q "$HEARD_ANYWAY" err.txt; then
            "$load" --force "$@" "$recording" out.p >/dev/null 2>&1
            [ $? -eq 1 ] || fail "--force: not status 1$shows"
            cmp -s out.p game.p || fail "--force wrote another program than was heard whole$shows"
            echo heard
        else
            echo fails
        fi
        ;;
    *) fail "status $status$shows" ;;
    esac
}

case $case in
chain) # SOURCE SIZE CHAIN TAKES [zx81load options]: every take of the chain
    source=$1 size=$2 name=$3 takes=$4
    [ "$takes" -le "${ZX81TAPE_MOST_TAKES:-$takes}" ] || takes=$ZX81TAPE_MOST_TAKES
    shift 4
    [ "$name" != aac_128 ] || command -v ffmpeg >/dev/null || { echo "SKIPPED: no ffmpeg"; exit $SKIPPED; }
    make_source "$source" "$size"
    make_noise
    take=1
    while [ $take -le "$takes" ]; do
        recording=$(chain "$name" source.wav $take)
        [ -s "$recording" ] || fail "the chain $name made nothing"
        verdict=$(expect_verdict "$recording" "$@") || fail "take $take: $verdict"
        echo "take $take: $verdict"
        take=$((take + 1))
    done
    ;;
expect) # SOURCE SIZE VERDICT EFFECTS...: as sox, and the verdict is VERDICT
    source=$1 size=$2 wanted=$3
    shift 3
    make_source "$source" "$size"
    sox -V1 source.wav -b 16 heard.wav "$@" || fail "sox $*"
    verdict=$(expect_verdict heard.wav) || fail "$verdict"
    [ "$verdict" = "$wanted" ] || fail "$*: $verdict, wanted $wanted"
    echo "$*: $verdict"
    ;;
click) # SOURCE SIZE VERDICT GAIN: the recording GAIN dB quieter, and one
       # click at full scale in the lead-out: the volume is set by the click
    source=$1 size=$2 wanted=$3 gain=$4
    make_source "$source" "$size"
    sox -V1 source.wav -e signed -b 16 quiet.wav gain "$gain" || fail "sox gain"
    length=$(soxi -s quiet.wav)
    rate=$(soxi -r quiet.wav)
    { head -c $((2 * (length - 2000))) /dev/zero; printf '\377\177'; head -c $((2 * 1999)) /dev/zero; } >click.raw
    sox -V1 -t raw -r "$rate" -e signed -b 16 -c 1 click.raw click.wav || fail "sox click"
    sox -V1 -m -v 1 quiet.wav -v 1 click.wav -b 16 heard.wav || fail "sox mix"
    verdict=$(expect_verdict heard.wav) || fail "$verdict"
    [ "$verdict" = "$wanted" ] || fail "$verdict, wanted $wanted"
    echo "$verdict"
    ;;
list) # SOURCE SIZE CHAIN TAKES: --list never calls a program that the
      # machine may load wrongly a clean load
    source=$1 size=$2 name=$3 takes=$4
    [ "$takes" -le "${ZX81TAPE_MOST_TAKES:-$takes}" ] || takes=$ZX81TAPE_MOST_TAKES
    make_source "$source" "$size"
    make_noise
    take=1
    while [ $take -le "$takes" ]; do
        recording=$(chain "$name" source.wav $take)
        "$load" --list "$recording" >list.txt 2>err.txt
        if grep -q '^  length    [0-9]* bytes, loads$' list.txt; then
            "$load" "$recording" out.p >/dev/null 2>&1 || fail "take $take: --list says it loads, a load fails"
            cmp -s out.p game.p || fail "take $take: --list says a wrong program loads: $(cat list.txt)"
        fi
        take=$((take + 1))
    done
    ;;
*) fail "unknown case $case" ;;
esac
exit 0
