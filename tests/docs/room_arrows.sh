#!/usr/bin/env bash
# The rooms of the code and their arrows, as the README's map draws them: a
# room's files include only the rooms it may use, so that the hearing never
# reads a file, the converter and the hearing never use each other, and the
# page takes nothing of zx81load's command. Only zx81load's command reads
# recordings through libsndfile. Every room stands in the README's map.
#
# A command lives in its front end: zx81save's (core/, cli/), zx81load's
# (load/), zx81list's entry (basic/main.cpp, basic/list_entry) and the
# page's (web/). No other file takes a command line, writes to the terminal
# (but the writer of every program's messages in common/), opens or names a
# file, ends the run, or includes a front end's file: the rooms beneath the
# front ends work in memory and hand back what they made.
#
# Usage: room_arrows.sh SOURCE_DIR
set -u
source_dir=$1
faults=0

fault() {
    echo "$*"
    faults=$((faults + 1))
}

# The rooms each room may include, itself first.
declare -A may_use=(
    [core]="core cli"
    [cli]="cli core"
    [common]="common"
    [tapefile]="tapefile common"
    [basic]="basic tapefile hearing common"
    [hearing]="hearing common"
    [rebuild]="rebuild hearing basic common"
    [load]="load rebuild hearing basic tapefile common"
    [web]="web rebuild hearing basic tapefile common"
)

# The front ends: the folders and files that hold a command.
front_ends=" core/ cli/ load/ web/ basic/main.cpp basic/list_entry.cpp basic/list_entry.h "
# The one writer of the messages that every front end prints.
message_writer=" common/report.cpp common/report.h "
# What a command does, and the code that does it (comments left out).
declare -A command_signs=(
    [takes a command line]='\bmain[[:space:]]*\(|\bargc\b|\bargv\b'
    [writes to the terminal]='\b(say|report|flush_standard_output|close_standard_output|printf|fprintf|vprintf|vfprintf|puts|fputs|putchar|perror)[[:space:]]*\(|std::(cout|cerr|clog|cin)\b|\b(stdout|stderr|stdin)\b'
    [opens or names a file]='\b(fopen|freopen|open|openat|creat|stat|lstat|fstat|rename|unlink|mkstemp|opendir|sf_open|sf_open_fd|avformat_open_input)[[:space:]]*\(|std::(ifstream|ofstream|fstream|filesystem)\b|^#include <(sys/stat\.h|fcntl\.h|unistd\.h|fstream|filesystem|sndfile\.h)>'
    [ends the run]='\b(exit|_Exit|quick_exit)[[:space:]]*\('
    [includes a front end]='^#include "(core|cli|load|web)/|^#include "basic/list_entry\.h"'
)

is_front_end() {
    local relative=$1
    [[ $front_ends == *" $relative "* || $front_ends == *" ${relative%%/*}/ "* ]]
}

checked=0
for room in "${!may_use[@]}"; do
    for file in "$source_dir/$room"/*.cpp "$source_dir/$room"/*.h; do
        [ -e "$file" ] || continue
        checked=$((checked + 1))
        relative=${file#"$source_dir/"}
        allowed=" ${may_use[$room]} "
        while IFS= read -r used; do
            [[ $allowed == *" $used "* ]] || fault "$relative: $room/ may not use $used/"
        done < <(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u)
        if [ "$room" != load ] && grep -q '^#include <sndfile.h>' "$file"; then
            fault "$relative: only zx81load's command reads recordings through libsndfile"
        fi
        is_front_end "$relative" && continue
        code=$(sed 's://.*$::' "$file")
        for sign in "${!command_signs[@]}"; do
            [ "$sign" = "writes to the terminal" ] && [[ $message_writer == *" $relative "* ]] && continue
            while IFS= read -r line; do
                text=${line#*:}
                fault "$relative:${line%%:*}: $sign, which only a front end does: ${text#"${text%%[! ]*}"}"
            done < <(grep -nE -- "${command_signs[$sign]}" <<<"$code")
        done
    done
done
[ "$checked" -ge 40 ] || fault "only $checked files found under the rooms; have they moved?"

# The README's map names every room.
readme=$source_dir/README.md
for room in "${!may_use[@]}" tests bench examples docs packaging; do
    grep -q "^- \`$room/\`" "$readme" || fault "$readme: the map does not name $room/"
done

if [ "$faults" -gt 0 ]; then
    echo "$faults arrow(s) not on the map, or command(s) outside a front end"
    exit 1
fi
echo "$checked files in ${#may_use[@]} rooms keep to their arrows, and only the front ends hold a command"
