#!/bin/sh
# zx81load and zx81list on tape files (.p, .81, .p81, TZX), run for real:
# programs taken out of recordings into each kind of file and back, byte for
# byte; several programs in one file; the surplus of a .81; and hostile
# files, each refused with its reason.
#   tape_files.sh ZX81SAVE ZX81LOAD ZX81LIST TEST_FILES CASE
# Exit status 0 passed, 1 failed.
set -u
save=$1 load=$2 list=$3 files=$4 case=$5
. "$(cd "$(dirname "$0")/../support" && pwd)/test_steps.sh"

# poke FILE OFFSET HEX...: puts the bytes given in hex at OFFSET of FILE
# (as octal escapes, which every printf reads)
poke() {
    file=$1 offset=$2
    shift 2
    escapes=
    for byte in "$@"; do
        escapes="$escapes$(printf '\\%03o' "0x$byte")"
    done
    printf "$escapes" | dd of="$file" bs=1 seek="$offset" conv=notrunc 2>/dev/null || fail "poke $file"
}

# expect STATUS STDERR COMMAND...: the status and the one line on stderr
expect() {
    status=$1 line=$2
    shift 2
    "$@" >out.txt 2>err.txt
    got=$?
    [ $got -eq "$status" ] || fail "$*: status $got, stderr: $(cat err.txt)"
    [ "$(cat err.txt)" = "$line" ] || fail "$*: stderr: $(cat err.txt), wanted: $line"
}

case $case in
round_trips) # a recording to each kind of file, and back to the P-file
    make_program GAME 2000
    for kind in tzx p81 p 81; do
        "$load" GAME.raw "out.$kind" >/dev/null || fail "recording to .$kind"
        "$load" "out.$kind" back.p >/dev/null || fail ".$kind to .p"
        cmp -s GAME.p back.p || fail ".$kind: back.p differs from GAME.p"
    done
    # A TZX names the recording it came from.
    "$load" --list out.tzx >list.txt || fail "--list out.tzx"
    grep -q '^note: text: ZX81 programs heard by zx81load in GAME.raw$' list.txt || fail "--list: $(cat list.txt)"
    # The file given is never the output.
    expect 1 "zx81load: out.tzx: cannot write: it is the recording itself" "$load" out.tzx out.tzx
    ;;
several) # three programs: heard into one .p81 and one TZX, each taken out
    for name in ONE TWO THREE; do
        make_program $name 300
    done
    cat ONE.raw TWO.raw THREE.raw >tape.raw
    "$load" tape.raw tape.p81 >out.txt || fail "to .p81: $(cat out.txt)"
    [ "$(cat out.txt)" = "$(printf 'ONE: 300 bytes\nTWO: 300 bytes\nTHREE: 300 bytes')" ] || fail "stdout: $(cat out.txt)"
    "$load" tape.p81 tape.tzx >/dev/null || fail ".p81 to TZX"
    for name in ONE TWO THREE; do
        for file in tape.p81 tape.tzx; do
            "$load" --name $name $file $name.back.p >/dev/null || fail "--name $name $file"
            cmp -s $name.p $name.back.p || fail "$file: $name differs"
        done
    done
    "$list" --check tape.tzx >out.txt 2>/dev/null
    [ "$(grep -c '^tape.tzx: program [123] (ONE\|TWO\|THREE): needs ' out.txt)" = 3 ] || fail "zx81list --check: $(cat out.txt)"
    ;;
surplus) # a .81 with bytes after E_LINE: cut, and named
    "$files" basic 300 4 game.p >/dev/null || fail "test_files basic"
    cp game.p game.81
    printf 'XYZ' >>game.81
    "$load" game.81 back.p >/dev/null || fail "load game.81"
    cmp -s game.p back.p || fail "the surplus was not cut"
    expect 0 "zx81list: game.81: note: 3 bytes after E_LINE, which the machine never loads, are left out" \
        "$list" --check game.81
    ;;
hostile) # files that lie, each refused by both programs with its reason
    make_program GAME 300
    "$load" GAME.raw good.tzx >/dev/null || fail "to TZX"
    # A name of 200 characters with no end.
    head -c 200 /dev/zero | tr '\000' '\046' >endless.p81
    # A program cut short: E_LINE says more than the file holds.
    head -c 200 good.tzx >cut.tzx
    # TOTD, the count of data symbols, four thousand million: past the end.
    cp good.tzx huge.tzx
    text=$(($(od -An -tu1 -j 11 -N 1 good.tzx)))
    poke huge.tzx $((10 + 2 + text + 1 + 4 + 2 + 4 + 1 + 1 + 3)) FF
    # Nothing but a block the table lacks, too short for the length it
    # starts with.
    printf 'ZXTape!\032\001\024\026\001\002\003' >unknown.tzx
    while IFS='|' read -r file reason; do
        expect 1 "zx81load: $file: cannot read: $reason" "$load" "$file" out.p
        [ ! -e out.p ] || fail "$file: out.p written"
        expect 1 "zx81list: $file: cannot read: $reason" "$list" "$file"
    done <<'LIST'
endless.p81|program 1: its name has no end within 127 characters
cut.tzx|block 2 (0x19) runs past the end of the file
huge.tzx|block 2 (0x19): its data of 4278192512 symbols is more than the block holds
unknown.tzx|block 1 (0x16) runs past the end of the file
LIST
    ;;
not_zx81) # a TZX whose symbols the machine cannot read: its 0 three times too long
          # (seven pulses of 1552 T-states, 10864 in all, are 226 polls)
    "$files" basic 300 4 GAME.p >/dev/null || fail "test_files basic"
    "$save" GAME.p GAME.raw >/dev/null || fail "zx81save"
    "$load" GAME.raw odd.tzx >/dev/null || fail "to TZX"
    text=$(($(od -An -tu1 -j 11 -N 1 odd.tzx)))
    first=$((10 + 2 + text + 1 + 4 + 14 + 1))
    # The 0's eight pulses: four highs of 530 T-states and the lows between.
    for k in 0 1 2 3 4 5 6; do
        poke odd.tzx $((first + 2 * k)) 10 06
    done
    reason="the machine times out in its data at byte 67 of 49142"
    expect 1 "zx81load: odd.tzx: GAME cannot be played to a ZX81: $reason" "$load" odd.tzx out.p
    expect 1 "zx81list: odd.tzx: program 1: cannot be played to a ZX81: $reason" "$list" --check odd.tzx
    ;;
*) fail "unknown case $case" ;;
esac
exit 0
