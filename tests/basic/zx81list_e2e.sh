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
