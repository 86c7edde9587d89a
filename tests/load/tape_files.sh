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
    three='ONE: 300 bytes
TWO: 300 bytes
THREE: 300 bytes'
    "$load" tape.raw tape.p81 >out.txt || fail "to .p81: $(cat out.txt)"
    [ "$(cat out.txt)" = "$three" ] || fail "stdout: $(cat out.txt)"
    # A tape file into a .p81 or a TZX: every program written is named.
    "$load" tape.p81 tape.tzx >out.txt || fail ".p81 to TZX"
    [ "$(cat out.txt)" = "$three" ] || fail ".p81 to TZX, stdout: $(cat out.txt)"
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
nameless) # a P-file holds no name: one from --name or its file's name, or none
    "$files" basic 300 4 game.p >/dev/null || fail "test_files basic"
    for kind in p81 tzx; do
        "$load" game.p "out.$kind" >out.txt || fail "game.p to .$kind"
        [ "$(cat out.txt)" = "GAME: 277 bytes" ] || fail "game.p to .$kind, stdout: $(cat out.txt)"
        "$load" --name GAME "out.$kind" back.p >/dev/null || fail ".$kind back"
        cmp -s game.p back.p || fail ".$kind: back.p differs"
    done
    cp game.p my-game.p
    expect 1 "zx81load: my-game.p: a P-file holds no name, and its name my-game is none the ZX81 can hold: give one with --name" \
        "$load" my-game.p out2.tzx
    [ ! -e out2.tzx ] || fail "a nameless TZX was written"
    "$load" --name ANY my-game.p out2.p81 >out.txt || fail "--name ANY"
    [ "$(cat out.txt)" = "ANY: 277 bytes" ] || fail "--name ANY, stdout: $(cat out.txt)"
    ;;
symbol_flags) # a TZX block's symbols start as their flags say; the pulses are heard
    "$files" basic 300 4 GAME.p >/dev/null || fail "test_files basic"
    "$save" GAME.p GAME.raw >/dev/null || fail "zx81save"
    "$load" GAME.raw game.tzx >/dev/null || fail "to TZX"
    text=$(($(od -An -tu1 -j 11 -N 1 game.tzx)))
    first=$((10 + 2 + text + 1 + 4 + 14))
    # The flags of the 0 and of the 1 (37 bytes on: a flag and 18 pulses).
    for flag in 0 1 2 3; do
        cp game.tzx flag$flag.tzx
        poke flag$flag.tzx $first 0$flag
        poke flag$flag.tzx $((first + 37)) 0$flag
    done
    for flag in 0 3; do
        "$load" flag$flag.tzx out.p >/dev/null 2>err.txt || fail "flag $flag: $(cat err.txt)"
        cmp -s GAME.p out.p || fail "flag $flag: out.p differs"
        "$list" --check flag$flag.tzx >/dev/null 2>err.txt || fail "zx81list, flag $flag: $(cat err.txt)"
    done
    rm -f out.p
    for flag in 1 2; do
        "$load" flag$flag.tzx out.p >/dev/null 2>err.txt && fail "flag $flag loads"
        grep -q "^zx81load: flag$flag.tzx: GAME cannot be played to a ZX81: the machine " err.txt ||
            fail "flag $flag: $(cat err.txt)"
        [ ! -e out.p ] || fail "flag $flag: out.p written"
        "$list" --check flag$flag.tzx >/dev/null 2>err.txt && fail "zx81list calls flag $flag sound"
        grep -q "^zx81list: flag$flag.tzx: program 1: cannot be played to a ZX81: the machine " err.txt ||
            fail "zx81list, flag $flag: $(cat err.txt)"
    done
    ;;
flow) # a jump over a block: LOAD "" takes the block after it
    make_program ONE 300
    make_program TWO 300
    "$load" ONE.raw one.tzx >/dev/null && "$load" TWO.raw two.tzx >/dev/null || fail "to TZX"
    # The header and a jump of two blocks, ONE's block, TWO's block.
    text=$(($(od -An -tu1 -j 11 -N 1 one.tzx)))
    skip=$((10 + 2 + text))
    { head -c 10 one.tzx; printf '\043\002\000'; tail -c +$((skip + 1)) one.tzx; tail -c +$((skip + 1)) two.tzx; } >jump.tzx
    expect 0 "" "$load" jump.tzx
    [ "$(cat out.txt)" = "TWO: 300 bytes" ] || fail "the jump was not followed: $(cat out.txt)"
    ;;
memory) # 16 MiB of one program and one-byte loop ends, under 1 GB of address space
    "$files" basic 300 4 GAME.p >/dev/null || fail "test_files basic"
    "$save" GAME.p GAME.raw >/dev/null || fail "zx81save"
    "$load" GAME.raw game.tzx >/dev/null || fail "to TZX"
    { cat game.tzx; head -c $((16777216 - $(wc -c <game.tzx))) /dev/zero | tr '\000' '\045'; } >big.tzx
    # A program built with the sanitizers reserves more than that for itself.
    (ulimit -v 1000000 && "$list" --help >/dev/null 2>&1) || { echo "SKIPPED: runs under no address-space limit"; exit $SKIPPED; }
    (ulimit -v 1000000 && exec "$list" --check big.tzx) >out.txt 2>err.txt || fail "zx81list: $(cat err.txt)"
    grep -q "^big.tzx: program 1 (GAME): needs " out.txt || fail "zx81list: $(cat out.txt)"
    (ulimit -v 1000000 && exec "$load" big.tzx) >out.txt 2>err.txt || fail "zx81load: $(cat err.txt)"
    [ "$(cat out.txt)" = "GAME: 277 bytes" ] || fail "zx81load: $(cat out.txt)"
    # One byte more is more than any tape holds, by its name or its first bytes.
    printf '\045' >>big.tzx
    cp big.tzx big.bin
    for file in big.tzx big.bin; do
        expect 1 "zx81list: $file: cannot read: larger than 16 MiB, more than any tape holds" "$list" --check $file
    done
    ;;
stray) # a stray byte after the last program: the programs before are kept
    "$files" basic 300 4 GAME.p >/dev/null || fail "test_files basic"
    "$save" GAME.p GAME.raw >/dev/null || fail "zx81save"
    "$load" GAME.raw good.p81 >/dev/null || fail "to .p81"
    { cat good.p81; printf '\046'; } >stray.p81
    fault="the file makes no sense from byte 281 on: program 2 ends after 0 bytes, before E_LINE tells its length"
    expect 0 "zx81load: stray.p81: $fault" "$load" stray.p81 out.p
    cmp -s GAME.p out.p || fail "out.p differs"
    expect 1 "zx81list: stray.p81: $fault" "$list" --check stray.p81
    grep -q "^stray.p81: program 1 (GAME): needs " out.txt || fail "zx81list: $(cat out.txt)"
    ;;
text) # a TZX text forges no line of --list, and its control bytes are shown
    make_program GAME 300
    "$load" GAME.raw game.tzx >/dev/null || fail "to TZX"
    text=$(($(od -An -tu1 -j 11 -N 1 game.tzx)))
    evil='x\nprogram 9: EVIL: 1 bytes, loads\233[2J'
    length=$(printf "$evil" | wc -c)
    { head -c 10 game.tzx; printf "\\060\\$(printf %o "$length")$evil"; tail -c +$((10 + 2 + text + 1)) game.tzx; } >evil.tzx
    "$load" --list evil.tzx >out.txt 2>err.txt || fail "--list: $(cat err.txt)"
    grep -q '^program 9' out.txt && fail "a line was forged: $(cat out.txt)"
    grep -qF 'note: text: x\x0Aprogram 9: EVIL: 1 bytes, loads\x9B[2J' out.txt || fail "--list: $(cat out.txt)"
    ;;
shared_name) # a written TZX names its recording by its base name; a pause too long is cut and said
    make_program GAME 300
    "$load" "$PWD/GAME.raw" out.tzx >/dev/null || fail "to TZX"
    "$load" --list out.tzx >out.txt || fail "--list"
    grep -q '^note: text: ZX81 programs heard by zx81load in GAME.raw$' out.txt || fail "--list: $(cat out.txt)"
    # 65537 pauses of 65535 ms after the program.
    cp out.tzx paused.tzx
    i=0
    while [ $i -lt 257 ]; do printf '\040\377\377'; i=$((i + 1)); done >pauses
    i=0
    while [ $i -lt 255 ]; do cat pauses; i=$((i + 1)); done >>paused.tzx
    printf '\040\377\377\040\377\377' >>paused.tzx
    expect 0 "zx81load: again.tzx: note: the pause after GAME, 4294967295 ms, is written as 65535 ms, the longest a TZX block holds" \
        "$load" paused.tzx again.tzx
    ;;
*) fail "unknown case $case" ;;
esac
exit 0
