#!/bin/sh
# zx81list run for real on files in a temporary folder: the exact standard
# output, standard error and exit status of each case.
#   zx81list_e2e.sh ZX81LIST ZX81SAVE ZX81LOAD SOURCE_DIR CASE
# Exit status 0 passed, 1 failed.
set -u
list=$1 save=$2 load=$3 source_dir=$4 case=$5
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1

fail() {
    echo "FAILED ($case): $*"
    exit 1
}

# expect STATUS STDOUT STDERR COMMAND...: runs the command and compares.
expect() {
    want_status=$1 want_out=$2 want_err=$3
    shift 3
    "$@" >out.txt 2>err.txt
    status=$?
    [ "$status" -eq "$want_status" ] || fail "$*: status $status, not $want_status; stderr: $(cat err.txt)"
    [ "$(cat out.txt)" = "$want_out" ] || fail "$*: stdout is:
$(cat out.txt)"
    [ "$(cat err.txt)" = "$want_err" ] || fail "$*: stderr is:
$(cat err.txt)"
}

hello_listing='10 PRINT "HELLO, WORLD"
20 GOTO 10'

case $case in
example)
    cp "$source_dir/examples/hello.p" hello.p
    expect 0 "$hello_listing" "" "$list" hello.p
    ;;
check)
    cp "$source_dir/examples/hello.p" hello.p
    expect 0 "hello.p: needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81" "" \
        "$list" --check hello.p
    ;;
broken)
    # VERSN 1 and line 20 one byte too long: what lists is listed, and each
    # fault stands on its own line with its offset and address.
    cp "$source_dir/examples/hello.p" broken.p
    printf '\001' | dd of=broken.p bs=1 seek=0 conv=notrunc 2>/dev/null
    printf '\013' | dd of=broken.p bs=1 seek=138 conv=notrunc 2>/dev/null
    expect 1 '10 PRINT "HELLO, WORLD"' "zx81list: broken.p: offset 0 (0x4009): VERSN is 0x01, not 0
zx81list: broken.p: offset 138 (0x4093): line 20: its length 11 runs past D_FILE (0x409F)" "$list" broken.p
    expect 1 "" "zx81list: missing.p: cannot read: No such file or directory" "$list" missing.p
    ;;
command_line)
    expect 2 "" "zx81list: no FILE.p given (see zx81list --help)" "$list"
    expect 2 "" "zx81list: unknown option --bad (see zx81list --help)" "$list" --bad x.p
    expect 2 "" "zx81list: too many arguments: b.p (see zx81list --help)" "$list" a.p b.p
    "$list" --help >out.txt 2>err.txt || fail "--help: status $?"
    grep -q '^Usage: zx81list \[--check\] FILE.p$' out.txt || fail "--help: $(cat out.txt)"
    "$list" --version >out.txt 2>err.txt || fail "--version: status $?"
    grep -q '^zx81list [0-9]' out.txt || fail "--version: $(cat out.txt)"
    ;;
machine_view)
    # What the machine makes of a line number: 10000 lists as A000 (a note,
    # the file stays sound); 16384 and more end the program for LIST and
    # RUN, so line 20 is lost (a fault).
    letter_note="note: line 10000 lists as A000: the ROM prints a line number in four places"
    cp "$source_dir/examples/hello.p" letter.p
    printf '\047\020' | dd of=letter.p bs=1 seek=136 conv=notrunc 2>/dev/null
    expect 0 '10 PRINT "HELLO, WORLD"
A000 GOTO 10' "zx81list: letter.p: offset 136 (0x4091): $letter_note" "$list" letter.p
    cp "$source_dir/examples/hello.p" end.p
    printf '\100\024' | dd of=end.p bs=1 seek=136 conv=notrunc 2>/dev/null
    expect 1 '10 PRINT "HELLO, WORLD"' "zx81list: end.p: offset 136 (0x4091): line number 16404 (16384 or more) \
ends the program for LIST and RUN, 14 bytes before D_FILE" "$list" end.p
    # NXTLIN 0xFFFF: after LOAD the machine would run garbage; at line 10
    # the program starts itself, which is sound.
    cp "$source_dir/examples/hello.p" next.p
    printf '\377\377' | dd of=next.p bs=1 seek=32 conv=notrunc 2>/dev/null
    expect 1 "$hello_listing" "zx81list: next.p: offset 32 (0x4029): NXTLIN is 0xFFFF, where LOAD would go on \
running: it should be a line's start or D_FILE (0x409F)" "$list" next.p
    printf '\175\100' | dd of=next.p bs=1 seek=32 conv=notrunc 2>/dev/null
    expect 0 "$hello_listing" "" "$list" next.p
    ;;
too_long)
    # No more than a ZX81's 49143 bytes and one are read: a longer file, or
    # one without end, is refused at once.
    head -c 49144 /dev/zero >longer.p
    message="cannot read: longer than the 49143 bytes a ZX81 can hold"
    expect 1 "" "zx81list: longer.p: $message" "$list" longer.p
    expect 1 "" "zx81list: /dev/zero: $message" "$list" --check /dev/zero
    yes | expect 1 "" "zx81list: /dev/stdin: $message" "$list" /dev/stdin || exit 1
    # 49143 bytes are read, and checked: zeros are no program.
    head -c 49143 /dev/zero >longest.p
    "$list" --check longest.p >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "longest.p: status not 1"
    grep -q 'offset 11 (0x4014): E_LINE is 0x0000, not 0x10000 where the file ends' err.txt ||
        fail "longest.p: stderr is: $(cat err.txt)"
    ;;
escapes)
    # A control character in a file name or an option is shown as \xHH on
    # standard error and standard output, never sent to the terminal;
    # UTF-8 passes as it is, and so does the listing.
    letter_note="note: line 10000 lists as A000: the ROM prints a line number in four places"
    esc=$(printf '\033') bel=$(printf '\007') cr=$(printf '\r') del=$(printf '\177')
    expect 1 "" 'zx81list: a\x1B[31mred.p: cannot read: No such file or directory' "$list" "a${esc}[31mred.p"
    expect 2 "" 'zx81list: unknown option --x\x1B]0;title\x07 (see zx81list --help)' \
        "$list" "--x${esc}]0;title${bel}" x.p
    expect 2 "" 'zx81list: too many arguments: b\x0D\x7F.p (see zx81list --help)' "$list" a.p "b${cr}${del}.p"
    cp "$source_dir/examples/hello.p" "clear${esc}[2J.p"
    printf '\047\020' | dd of="clear${esc}[2J.p" bs=1 seek=136 conv=notrunc 2>/dev/null
    expect 0 '10 PRINT "HELLO, WORLD"
A000 GOTO 10' "zx81list: clear\\x1B[2J.p: offset 136 (0x4091): $letter_note" "$list" "clear${esc}[2J.p"
    expect 0 'clear\x1B[2J.p: needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81' \
        "zx81list: clear\\x1B[2J.p: offset 136 (0x4091): $letter_note" "$list" --check "clear${esc}[2J.p"
    # Not a control byte reached either stream.
    for stream in out.txt err.txt; do
        tr -d '\000-\011\013-\037\177' <"$stream" | cmp -s - "$stream" || fail "a control byte in $stream"
    done
    name=$(printf 'caf\303\251 \342\226\232.p')
    cp "$source_dir/examples/hello.p" "$name"
    expect 0 "$name: needs 249 bytes of RAM (185 up to E_LINE, 64 to work in): fits a 1K ZX81" "" "$list" --check "$name"
    ;;
round_trip)
    # hello.p to a tape signal and back: the loaded program lists the same.
    cp "$source_dir/examples/hello.p" hello.p
    "$save" hello.p hello.raw >/dev/null 2>&1 || fail "zx81save failed"
    "$load" hello.raw loaded.p >/dev/null 2>err.txt || fail "zx81load failed: $(cat err.txt)"
    expect 0 "$hello_listing" "" "$list" loaded.p
    # zx81load --basic lists what it loaded after its line.
    expect 0 "HELLO: 176 bytes
$hello_listing" "" "$load" --basic hello.raw
    ;;
*)
    fail "no such case"
    ;;
esac
echo "passed: $case"
