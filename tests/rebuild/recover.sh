#!/bin/sh
# zx81load --recover run for real on takes of one BASIC program that the
# ZX81's own SAVE signal carries, each played by a worn tape: a dropout, a
# burst of noise or a train of clicks where machine_signal puts it, and the
# speed off or wobbling. Each damaged take fails to load alone; together they
# must give back the program byte for byte, or say which bytes stay
# uncertain, where they lie, and write nothing.
#   recover.sh ZX81LOAD ZX81LIST TEST_FILES MACHINE_SIGNAL CASE
# Exit status 0 passed, 1 failed.
set -u
load=$1 list=$2 files=$3 machine=$4 case=$5
. "$(cd "$(dirname "$0")/../support" && pwd)/test_steps.sh"

RATE=22050
LEAD_IN=1
# The start of zx81load's line on stderr when bytes stay uncertain (a sed
# pattern whose group is their count), then what was done with OUT.p.
UNCERTAIN='zx81load: out\.p: \([0-9]*\) bytes* of GAME left uncertain; '
NOTHING_WRITTEN='nothing written'
WRITTEN_ANYWAY='written with the likeliest values'

# make_game SEED: game.p, a BASIC program of about 3000 bytes, and map.txt,
# the offset at which each of its lines starts ("line L at offset O")
make_game() {
    "$files" basic 3000 "$1" game.p >map.txt || fail "test_files basic 3000 $1"
    size=$(wc -c <game.p | tr -d ' ')
}

# make_take TAKE.wav [speed=S] [wobble=D:P] [dropout|noise|clicks=BYTE:SECONDS]:
# the take, and the bytes each damage covers in TAKE.wav.damage
# ("DAMAGE bytes A to B")
make_take() {
    take=$1
    shift
    "$machine" game.p GAME $RATE "$take" up $LEAD_IN "$@" >"$take.damage" ||
        fail "machine_signal $take $*"
}

# fails_alone TAKE: plain zx81load refuses the take, as the machine would
fails_alone() {
    "$load" "$1" alone.p >alone.txt 2>&1
    status=$?
    [ $status -eq 1 ] || fail "$1 alone: status $status, wanted 1: $(cat alone.txt)"
}

# loads_alone TAKE: plain zx81load loads game.p from the take
loads_alone() {
    "$load" "$1" alone.p >alone.txt 2>&1 || fail "$1 alone: $(cat alone.txt)"
    cmp -s game.p alone.p || fail "$1 alone: loaded a program other than game.p"
}

# recover [options] TAKE...: zx81load --recover out.p with its status in
# status, its output in out.txt and err.txt
recover() {
    rm -f out.p
    "$load" --recover out.p "$@" >out.txt 2>err.txt
    status=$?
}

# shows: the output of the last run, for a failure message
shows() {
    printf '\nstdout:\n%s\nstderr:\n%s' "$(cat out.txt)" "$(cat err.txt)"
}

# takes_reported I:TAKE:STATE...: the report's line for each take, STATE
# "loads alone" or "does not load alone"
takes_reported() {
    for entry; do
        number=${entry%%:*} rest=${entry#*:}
        grep -qxF "take $number: ${rest%%:*}: GAME, ${rest#*:}" out.txt ||
            fail "no line 'take $number: ${rest%%:*}: GAME, ${rest#*:}'$(shows)"
    done
}

# string_byte FROM: the offset of the third character of the first PRINT
# line from offset FROM on whose text has 16 characters or more, where only
# the takes can tell what a lost byte held
string_byte() {
    while read -r _ _ _ _ offset; do
        [ "$offset" -ge "$1" ] || continue
        # shellcheck disable=SC2046 # the three numbers are words
        set -- "$1" $(od -An -v -tu1 -j $((offset + 2)) -N 3 game.p)
        if [ "$4" = 245 ] && [ $(($2 + $3 * 256)) -ge 20 ]; then
            echo $((offset + 8))
            return
        fi
    done <map.txt
    fail "no PRINT line of 16 characters after offset $1"
}

# flip_bit FILE OFFSET: FILE with the lowest bit of its byte at OFFSET
# turned over, as a take that the machine loads but with one bit wrong
flip_bit() {
    value=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
    # shellcheck disable=SC2059 # the format is the byte, in octal
    printf "\\$(printf '%03o' $((value ^ 1)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null || fail "flip_bit $1 $2"
}

# byte_lines: the report's lines about single bytes
byte_lines() {
    grep '^offset [0-9]* (' out.txt
}

# line_of OFFSET: the number of the BASIC line that holds the byte at OFFSET
line_of() {
    awk -v at="$1" '$5 <= at { line = $2 } END { print line }' map.txt
}

# byte_of OFFSET: game.p's byte at OFFSET as 0xVV
byte_of() {
    printf '0x%02X' "$(od -An -tu1 -j "$1" -N 1 game.p)"
}

# damage_range TAKE...: first and last, the bytes from the first DAMAGE to
# the last that machine_signal reported for the takes
damage_range() {
    range=$(for take; do cat "$take.damage"; done |
        awk '$1 == "DAMAGE" { if (first == "" || $3 < first) first = $3; if ($5 > last) last = $5 }
             END { print first, last }')
    first=${range% *} last=${range#* }
}

# where_right TEXT FIRST LAST: TEXT starts "offset N (0xADDR), line L" (or
# "offsets N to M (0xADDR), line L") with ADDR 0x4009 + N, N within two
# bytes of FIRST to LAST, and L the line that holds N
where_right() {
    offset=$(echo "$1" | sed -n 's/^offsets* \([0-9]*\) .*/\1/p')
    [ -n "$offset" ] || fail "no offset in: $1$(shows)"
    if [ "$offset" -lt $(($2 - 2)) ] || [ "$offset" -gt $(($3 + 2)) ]; then
        fail "offset $offset is not near the damage, bytes $2 to $3: $1$(shows)"
    fi
    to=$(echo "$1" | sed -n 's/^offsets [0-9]* to \([0-9]*\) .*/\1/p')
    if [ -n "$to" ]; then
        expected=$(printf 'offsets %u to %u (0x%04X), line %s' "$offset" "$to" $((0x4009 + offset)) "$(line_of "$offset")")
    else
        expected=$(printf 'offset %u (0x%04X), line %s' "$offset" $((0x4009 + offset)) "$(line_of "$offset")")
    fi
    case $1 in
    "$expected" | "$expected"[,:]*) ;;
    *) fail "wanted '$expected' in: $1$(shows)" ;;
    esac
}

# uncertain_reported FIRST LAST: at least one uncertain byte, each near the
# damage and named by its line, and as many as stderr counts
uncertain_reported() {
    grep ': uncertain: ' out.txt >uncertain.txt || fail "no uncertain byte reported$(shows)"
    while read -r text; do
        where_right "$text" "$1" "$2"
    done <uncertain.txt
    count=$(sed -n "s/^$UNCERTAIN.*/\\1/p" err.txt)
    [ -n "$count" ] || fail "stderr does not count the uncertain bytes$(shows)"
    grep -q '^[0-9]* bytes* more, not shown$' out.txt || [ "$count" -eq "$(wc -l <uncertain.txt)" ] ||
        fail "stderr counts $count uncertain bytes, stdout lists $(wc -l <uncertain.txt)$(shows)"
}

# damage_reported TAKE KIND FIRST LAST: the take's report has a damaged line
# of KIND ("bits lost", "bits unclear") near the damage
damage_reported() {
    sed -n "/^take $1: /,/^take /p" out.txt | grep "^  damaged   [0-9.]* to [0-9.]* seconds: $2, " >damaged.txt ||
        fail "take $1 has no damaged line with $2$(shows)"
    while read -r _ _ _ _ _ _ _ text; do
        where_right "$text" "$3" "$4"
    done <damaged.txt
}

# nothing_written: status 1, no out.p, the one line on stderr
nothing_written() {
    [ $status -eq 1 ] || fail "status $status, wanted 1$(shows)"
    [ ! -e out.p ] || fail "out.p was written$(shows)"
    [ "$(wc -l <err.txt | tr -d ' ')" = 1 ] || fail "stderr is not one line$(shows)"
    grep -q "^$UNCERTAIN$NOTHING_WRITTEN\$" err.txt ||
        fail "stderr$(shows)"
}

# rebuilt TAKES: status 0, out.p is game.p, and the result line
rebuilt() {
    [ $status -eq 0 ] || fail "status $status$(shows)"
    cmp -s game.p out.p || fail "out.p differs from game.p$(shows)"
    [ ! -s err.txt ] || fail "stderr$(shows)"
    tail -n 1 out.txt | grep -q "^rebuilt GAME: $size bytes from $1 takes; [0-9]* settled by the vote, [0-9]* by the structure$" ||
        fail "no 'rebuilt GAME: $size bytes from $1 takes' at the end$(shows)"
}

case $case in
three_damaged_takes) # a dropout, noise and clicks at 25, 50 and 75% of the
                     # data, two of the takes wobbling: every byte settled,
                     # each voted byte reported with its true value
    make_game 81
    make_take t1.wav wobble=0.01:0.7 dropout=$((size / 4)):0.03
    make_take t2.wav noise=$((size / 2)):0.02
    make_take t3.wav wobble=0.01:1.3 clicks=$((size * 3 / 4)):0.025
    for take in t1.wav t2.wav t3.wav; do fails_alone $take; done
    recover t1.wav t2.wav t3.wav
    rebuilt 3
    takes_reported "1:t1.wav:does not load alone" "2:t2.wav:does not load alone" "3:t3.wav:does not load alone"
    grep ': 0x[0-9A-F]* from takes\? ' out.txt >voted.txt
    while read -r text; do
        where_right "$text" 0 "$size"
        offset=$(echo "$text" | sed 's/^offset \([0-9]*\) .*/\1/')
        echo "$text" | grep -q ": $(byte_of "$offset") from " || fail "a wrong value voted: $text$(shows)"
    done <voted.txt
    ;;
same_place) # two takes lose the same bytes of a PRINT line's text: those
            # stay uncertain and nothing is written, unless forced
    make_game 81
    at=$(string_byte $((size / 2)))
    make_take t1.wav wobble=0.01:0.7 dropout="$at":0.03
    make_take t2.wav wobble=0.01:1.1 speed=1.02 dropout="$at":0.03
    for take in t1.wav t2.wav; do fails_alone $take; done
    recover t1.wav t2.wav
    nothing_written
    takes_reported "1:t1.wav:does not load alone" "2:t2.wav:does not load alone"
    damage_range t1.wav t2.wav
    uncertain_reported "$first" "$last"
    recover --force t1.wav t2.wav
    [ $status -eq 1 ] || fail "--force: status $status, wanted 1$(shows)"
    grep -q "^$UNCERTAIN$WRITTEN_ANYWAY\$" err.txt ||
        fail "--force: stderr$(shows)"
    [ "$(wc -c <out.p | tr -d ' ')" = "$size" ] || fail "--force: out.p is not $size bytes$(shows)"
    ;;
one_damaged_take) # one take with a dropout: the damage and the bytes it
                  # took are reported, nothing is written
    make_game 82
    at=$(string_byte $((size / 3)))
    make_take t1.wav dropout="$at":0.03
    fails_alone t1.wav
    recover t1.wav
    nothing_written
    takes_reported "1:t1.wav:does not load alone"
    damage_range t1.wav
    damage_reported 1 "bits lost" "$first" "$last"
    uncertain_reported "$first" "$last"
    ;;
speeds) # three clean takes, 3% slow, right and 3% fast
    make_game 83
    make_take t1.wav speed=0.97
    make_take t2.wav
    make_take t3.wav speed=1.03
    for take in t1.wav t2.wav t3.wav; do loads_alone $take; done
    recover t1.wav t2.wav t3.wav
    rebuilt 3
    takes_reported "1:t1.wav:loads alone" "2:t2.wav:loads alone" "3:t3.wav:loads alone"
    ! grep -q uncertain out.txt || fail "uncertain bytes in clean takes$(shows)"
    ;;
pause) # the player paused for a second inside the program: every bit is
       # there, but the time of the silence counts none of them; alone, at
       # most the bits beside the silence stay open, and more takes only
       # settle them
    make_game 86
    at=$((size / 2))
    make_take t1.wav pause=$at:1.0
    make_take t2.wav speed=1.01 wobble=0.01:0.9
    make_take t3.wav speed=0.99 dropout=$((size / 4)):0.03
    fails_alone t1.wav
    recover --force t1.wav
    if [ $status -ne 0 ]; then
        uncertain_reported $((at - 1)) "$at"
        cmp -l game.p out.p | while read -r offset _ _; do
            [ $((offset - 1)) -ge $((at - 1)) ] && [ $((offset - 1)) -le "$at" ] ||
                fail "alone: byte $((offset - 1)) wrong, away from the pause at $at$(shows)"
        done || exit 1
    fi
    recover t1.wav t2.wav t3.wav
    rebuilt 3
    ! grep -q 'take 1 read' out.txt || fail "the paused take outvoted$(shows)"
    ;;
duplicates) # a take given again, by its path, a link or a copy, votes
            # once: B loads alone with one bit wrong, and against one clean
            # take that byte stays uncertain however often B is given
    make_game 87
    at=$(string_byte $((size / 2)))
    cp game.p wrong.p
    flip_bit wrong.p "$at"
    "$machine" wrong.p GAME $RATE B.wav up $LEAD_IN speed=1.01 >/dev/null || fail "machine_signal B.wav"
    make_take clean.wav wobble=0.01:0.8
    ln -s B.wav link.wav
    ln B.wav hard.wav
    cp B.wav copy.wav
    recover B.wav B.wav link.wav hard.wav copy.wav clean.wav
    nothing_written
    takes_reported "1:B.wav:loads alone" "6:clean.wav:loads alone"
    number=2
    for take in B.wav link.wav hard.wav copy.wav; do
        grep -qxF "take $number: $take: the same recording as take 1, left out" out.txt ||
            fail "take $number ($take) not left out as take 1 again$(shows)"
        number=$((number + 1))
    done
    uncertain_reported "$at" "$at"
    [ "$(grep -c ': uncertain: ' out.txt)" = 1 ] || fail "not the one byte uncertain$(shows)"
    ! byte_lines | grep -q 'take [2-5]' || fail "a repeated take listed under a byte$(shows)"
    ;;
same_playback) # a copy of a playing, turned up, trimmed or resampled,
               # votes once with it however often it is given: B loads alone
               # with one bit wrong and against one clean take that byte stays
               # uncertain; another playing of B's tape, which differs from B
               # only in its timing noise, votes for itself and outvotes it
    need_sox
    make_game 87
    at=$(string_byte $((size / 2)))
    cp game.p wrong.p
    flip_bit wrong.p "$at"
    "$machine" wrong.p GAME $RATE B.wav up $LEAD_IN speed=1.01 jitter=0.00004:7 >/dev/null || fail "machine_signal B.wav"
    "$machine" wrong.p GAME $RATE B2.wav up $LEAD_IN speed=1.01 jitter=0.00004:9 >/dev/null || fail "machine_signal B2.wav"
    make_take clean.wav wobble=0.01:0.8 jitter=0.00004:8
    sox B.wav louder.wav vol 0.1dB && sox B.wav trimmed.wav trim 1s && sox B.wav resampled.wav rate 48000 ||
        fail "sox on B.wav"
    for copy in louder.wav trimmed.wav resampled.wav "louder.wav trimmed.wav resampled.wav"; do
        # shellcheck disable=SC2086 # the copies are words
        recover B.wav clean.wav $copy
        nothing_written
        uncertain_reported "$at" "$at"
        [ "$(grep -c ': uncertain: ' out.txt)" = 1 ] || fail "$copy: not the one byte uncertain$(shows)"
        # Of B and its copies the best heard votes; each other says whose
        # playing it is.
        copies=$(grep -c '^take [0-9]*: [a-zA-Z.]*: the same playback as take [0-9]*, voting once with it$' out.txt)
        [ "$copies" = $(($(echo $copy | wc -w))) ] || fail "$copy: $copies takes known as copies$(shows)"
        grep -q '^take 2: clean.wav: GAME, loads alone$' out.txt || fail "$copy: clean.wav outvoted$(shows)"
    done
    recover B.wav clean.wav B2.wav
    [ $status -eq 0 ] || fail "another playing: status $status$(shows)"
    cmp -s wrong.p out.p || fail "another playing: out.p is not B's program$(shows)"
    grep -qxF "take 2: clean.wav: GAME, loads alone, but the other takes outvote it at 1 byte" out.txt ||
        fail "another playing: clean.wav not outvoted$(shows)"
    ! grep -q 'same playback' out.txt || fail "another playing taken for a copy$(shows)"
    ;;
name_vote) # the name is voted as the other bits: a take whose name was
           # heard a bit off (HAME for GAME) is a take of GAME, first or not,
           # with --name or without; takes whose names a dropout broke are
           # found by their first bits after the lead-in silence
    make_game 92
    "$machine" game.p HAME $RATE n1.wav up $LEAD_IN jitter=0.00003:1 >/dev/null || fail "machine_signal n1.wav"
    make_take n2.wav speed=1.01 jitter=0.00003:2 dropout=$((size / 3)):0.03
    make_take n3.wav wobble=0.01:0.8 jitter=0.00003:3 dropout=$((size / 2)):0.03
    for name in "" "--name GAME"; do
        # shellcheck disable=SC2086 # the option is words
        recover $name n1.wav n2.wav n3.wav
        rebuilt 3
        grep -qxF "take 1: n1.wav: HAME, loads alone" out.txt || fail "$name: take 1$(shows)"
    done
    make_take d1.wav jitter=0.00003:1 dropout=$((size / 4)):0.03
    make_take d2.wav speed=1.01 jitter=0.00003:2
    make_take d3.wav wobble=0.01:0.8 jitter=0.00003:3
    # dropout_at TAKE SECONDS LENGTH: silence in the take's 16-bit samples
    # after its 44-byte header, inside the name (which starts at 1 second)
    dropout_at() {
        awk -v s="$2" -v l="$3" -v r=$RATE 'BEGIN { printf "%d %d\n", 44 + 2 * int(s * r), 2 * int(l * r) }' | {
            read -r at count
            dd if=/dev/zero of="$1" bs=1 seek="$at" count="$count" conv=notrunc 2>/dev/null
        }
    }
    dropout_at d2.wav 1.06 0.02
    dropout_at d3.wav 1.09 0.015
    for take in d2.wav d3.wav; do
        "$load" --name GAME $take >/dev/null 2>&1 && fail "$take loads alone"
    done
    recover --name GAME d1.wav d2.wav d3.wav
    rebuilt 3
    for number in 2 3; do
        sed -n "/^take $number: /,/^take /p" out.txt | grep -q '^  damaged   [0-9.]* to [0-9.]* seconds: bits lost, name byte [0-9]*$' ||
            fail "take $number: no damage in the name$(shows)"
    done
    ;;
another_program) # two takes of another program saved under the same name
                 # outvote one take of GAME: their program is rebuilt from
                 # them alone and the take of GAME is set aside; one take of
                 # each is a tie, and nothing is written, even with --force
    make_game 88
    "$files" basic 2500 89 other.p >/dev/null || fail "test_files basic 2500 89"
    other_size=$(wc -c <other.p | tr -d ' ')
    "$machine" other.p GAME $RATE o1.wav up $LEAD_IN speed=0.99 dropout=$((other_size / 3)):0.03 >/dev/null ||
        fail "machine_signal o1.wav"
    "$machine" other.p GAME $RATE o2.wav up $LEAD_IN wobble=0.01:0.9 noise=$((other_size * 2 / 3)):0.02 >/dev/null ||
        fail "machine_signal o2.wav"
    make_take g.wav
    why="its E_LINE makes it $size bytes long, not $other_size"
    recover o1.wav o2.wav g.wav
    [ $status -eq 0 ] || fail "status $status$(shows)"
    cmp -s other.p out.p || fail "out.p is not the program of the two takes$(shows)"
    grep -qxF "take 3: g.wav: GAME, not the program of take 1 ($why), set aside" out.txt ||
        fail "take 3 not set aside for its length$(shows)"
    tail -n 1 out.txt | grep -q "^rebuilt GAME: $other_size bytes from 2 takes; " || fail "not rebuilt from 2 takes$(shows)"
    ! byte_lines | grep -q 'take 3' || fail "the take set aside listed under a byte$(shows)"
    recover --force o1.wav g.wav
    [ $status -eq 1 ] || fail "a tie: status $status, wanted 1$(shows)"
    [ ! -e out.p ] || fail "a tie: out.p was written$(shows)"
    [ "$(cat err.txt)" = "zx81load: out.p: not written: the takes hold different programs called GAME, as many takes each" ] ||
        fail "a tie: stderr$(shows)"
    grep -qxF "take 2: g.wav: GAME, not the program of take 1 ($why)" out.txt || fail "a tie: take 2$(shows)"
    ;;
left_out) # a take with no program is left out and not listed under each
          # byte; a take that loads alone with a wrong bit says it was
          # outvoted; the takes counted are those that voted
    make_game 90
    at=$(string_byte $((size / 2)))
    cp game.p wrong.p
    flip_bit wrong.p "$at"
    "$machine" wrong.p GAME $RATE B.wav up $LEAD_IN speed=1.01 >/dev/null || fail "machine_signal B.wav"
    make_take t1.wav dropout=$((size / 3)):0.03
    make_take t2.wav speed=0.99 noise=$((size * 2 / 3)):0.02
    "$files" noise 3 1 quiet.raw || fail "test_files noise"
    recover quiet.raw B.wav t1.wav t2.wav
    rebuilt 3
    grep -qxF "take 1: quiet.raw: no program, left out" out.txt || fail "take 1 not left out$(shows)"
    grep -qxF "take 2: B.wav: GAME, loads alone, but the other takes outvote it at 1 byte" out.txt ||
        fail "take 2 not outvoted$(shows)"
    ! byte_lines | grep -q 'take 1' || fail "the take with no program listed under a byte$(shows)"
    byte_lines | grep -q "^offset $at (.*: $(byte_of "$at") from takes 3 and 4; take 2 read 0x" ||
        fail "byte $at not from takes 3 and 4 against take 2$(shows)"
    recover --name game quiet.raw t1.wav t2.wav
    rebuilt 2
    grep -qxF "take 1: quiet.raw: no program GAME, left out" out.txt || fail "--name: take 1 not left out$(shows)"
    ;;
unsound) # takes that agree on every byte of what is no program: a name
         # with nothing after it, and bytes that are no BASIC; nothing is
         # "rebuilt", and --force writes them with status 1
    : >empty.p
    "$files" program 120 5 random.p || fail "test_files program 120 5"
    for file in empty.p random.p; do
        "$machine" $file A $RATE t1.wav up $LEAD_IN >/dev/null || fail "machine_signal $file"
        "$machine" $file A $RATE t2.wav up $LEAD_IN speed=1.01 >/dev/null || fail "machine_signal $file"
        for force in "" --force; do
            # shellcheck disable=SC2086 # no option is no word
            recover $force t1.wav t2.wav
            [ $status -eq 1 ] || fail "$file $force: status $status, wanted 1$(shows)"
            ! grep -q '^rebuilt ' out.txt || fail "$file $force: called rebuilt$(shows)"
            grep -q '^check     ' out.txt || fail "$file $force: no check line$(shows)"
            if [ -z "$force" ]; then
                [ ! -e out.p ] || fail "$file: out.p was written$(shows)"
                [ "$(cat err.txt)" = "zx81load: out.p: not written: A as the takes give it is no sound program" ] ||
                    fail "$file: stderr$(shows)"
            else
                cmp -s $file out.p || fail "$file --force: out.p is not the bytes the takes agree on$(shows)"
                [ "$(cat err.txt)" = "zx81load: out.p: A as the takes give it is no sound program; written all the same" ] ||
                    fail "$file --force: stderr$(shows)"
            fi
        done
    done
    ;;
tape_files) # a tape file given as a take is read as the file it is, its
            # program a take read whole: a TZX, and a P-file (no name of its
            # own: it goes by the name the recording tells, even given first);
            # a broken one, or OUT.p that is one, is refused with words
    make_game 91
    make_take t1.wav dropout=$((size / 3)):0.03
    make_take t2.wav speed=1.01
    "$load" t2.wav game.tzx >/dev/null 2>&1 || fail "zx81load t2.wav game.tzx"
    for takes in "t1.wav game.tzx" "game.p t1.wav"; do
        # shellcheck disable=SC2086 # the takes are words
        recover $takes
        rebuilt 2
        tape=${takes%% *} number=1
        [ "$tape" = t1.wav ] && tape=game.tzx number=2
        takes_reported "$number:$tape:loads alone"
        byte_lines | grep -q "from take $number; take $((3 - number)) lost it\$" ||
            fail "$takes: the lost bytes not from take $number$(shows)"
    done
    printf 'ZXTape!\032\001\024\060' >bad.tzx
    cp game.p kept.p
    for takes in "out.p t1.wav bad.tzx" "kept.p t1.wav kept.p"; do
        rm -f out.p
        # shellcheck disable=SC2086 # the arguments are words
        "$load" --recover $takes >out.txt 2>err.txt
        status=$?
        [ $status -eq 1 ] || fail "--recover $takes: status $status, wanted 1$(shows)"
        [ ! -e out.p ] || fail "--recover $takes: out.p was written$(shows)"
    done
    [ "$(cat err.txt)" = "zx81load: kept.p: cannot write: it is the recording itself" ] || fail "OUT.p a take$(shows)"
    cmp -s game.p kept.p || fail "OUT.p a take: the take was changed"
    "$load" --recover out.p t1.wav bad.tzx 2>&1 >/dev/null |
        grep -qx 'zx81load: bad.tzx: cannot read: block 1 (0x30) runs past the end of the file' ||
        fail "a broken TZX: stderr$(shows)"
    ;;
long_noise) # half a second of noise in one take and of clicks in the
            # other hide bits of unknown length: the run after each is placed
            # by its bits against the other take, and the two rebuild GAME
    make_game 81
    make_take t1.wav noise=100:0.5
    make_take t2.wav speed=0.97 clicks=1000:0.5
    for take in t1.wav t2.wav; do fails_alone $take; done
    recover t1.wav t2.wav
    rebuilt 2
    ;;
near_damage) # three takes damaged by clicks and noise a few bytes from
             # each other: two runs that their time put a bit off alike
             # must not vouch for each other; the runs of sure place tell
    "$files" basic 1500 451 game.p >map.txt || fail "test_files basic 1500 451"
    size=$(wc -c <game.p | tr -d ' ')
    make_take t1.wav wobble=0.018:0.32 clicks=682:0.02 clicks=1155:0.3
    make_take t2.wav noise=712:0.5 dropout=1421:0.3
    make_take t3.wav speed=1.012 wobble=0.002:1.92 clicks=696:0.02 noise=472:0.2 clicks=227:0.02
    recover t1.wav t2.wav t3.wav
    rebuilt 3
    ;;
line_length) # a dropout from the length of a line on: the structure
             # settles what the lines around it call for, each byte right
    make_game 7
    at=$(awk -v half=$((size / 2)) '$5 >= half { print $5 + 3; exit }' map.txt)
    make_take t1.wav dropout="$at":0.03
    recover t1.wav
    nothing_written
    grep ' by the structure of the file; ' out.txt >settled.txt || fail "no byte settled by the structure$(shows)"
    while read -r text; do
        where_right "$text" $((at - 2)) $((at + 2))
        offset=$(echo "$text" | sed 's/^offset \([0-9]*\) .*/\1/')
        echo "$text" | grep -q ": $(byte_of "$offset") by the structure" || fail "a wrong value settled: $text$(shows)"
    done <settled.txt
    ! grep -q '; $' out.txt || fail "a line ends with nothing after its '; '$(shows)"
    ;;
files) # OUT.p that is a take is refused and the take kept; OUT.p as
       # standard output gets the program alone; --basic lists what was rebuilt
    make_game 85
    make_take t1.wav dropout=$((size / 3)):0.03
    make_take t2.wav speed=0.99 noise=$((size * 2 / 3)):0.02
    cp t2.wav kept.wav
    "$load" --recover t2.wav t1.wav t2.wav >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "OUT.p a take: status $status, wanted 1$(shows)"
    grep -q '^zx81load: t2.wav: cannot write: it is the recording itself$' err.txt || fail "OUT.p a take: stderr$(shows)"
    cmp -s t2.wav kept.wav || fail "OUT.p a take: the take was changed"
    "$load" --recover /dev/stdout t1.wav t2.wav >out.p 2>err.txt
    status=$?
    [ $status -eq 0 ] || fail "OUT.p /dev/stdout: status $status$(shows)"
    cmp -s game.p out.p || fail "OUT.p /dev/stdout: standard output is not the program alone"
    recover --basic t1.wav t2.wav
    [ $status -eq 0 ] || fail "--basic: status $status$(shows)"
    "$list" game.p >listing.txt 2>/dev/null
    tail -n "$(wc -l <listing.txt)" out.txt | cmp -s - listing.txt || fail "--basic: not zx81list's listing at the end$(shows)"
    ;;
command_line) # no take, --force with --list, --recover with --list: status 2;
              # an OUT.p that looks like an option is refused unless it
              # follows --
    make_game 84
    make_take t.wav
    for arguments in "--recover out.p" "--force --list t.wav" "--recover out.p --list t.wav" \
        "--recover out.p --verify game.p t.wav"; do
        # shellcheck disable=SC2086 # the arguments are words
        "$load" $arguments >out.txt 2>err.txt
        status=$?
        [ $status -eq 2 ] || fail "zx81load $arguments: status $status, wanted 2$(shows)"
        [ -s err.txt ] || fail "zx81load $arguments: nothing on stderr"
        [ ! -e out.p ] || fail "zx81load $arguments: out.p was written"
    done
    for arguments in "--recover --force t.wav t.wav" "--recover=--force t.wav" "t.wav --recover -game.p"; do
        # shellcheck disable=SC2086 # the arguments are words
        "$load" $arguments >out.txt 2>err.txt
        status=$?
        name=$(echo "$arguments" | sed 's/.*--recover[ =]\([^ ]*\).*/\1/')
        [ $status -eq 2 ] || fail "zx81load $arguments: status $status, wanted 2$(shows)"
        [ "$(cat err.txt)" = "zx81load: option --recover: OUT.p $name looks like an option (write ./$name, or -- before it)" ] ||
            fail "zx81load $arguments: stderr$(shows)"
        [ ! -e "./$name" ] || fail "zx81load $arguments: wrote ./$name"
    done
    "$load" --recover -- -game.p t.wav >out.txt 2>err.txt
    status=$?
    [ $status -eq 0 ] || fail "--recover -- -game.p: status $status$(shows)"
    cmp -s game.p ./-game.p || fail "--recover -- -game.p: ./-game.p is not the program$(shows)"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
exit 0
