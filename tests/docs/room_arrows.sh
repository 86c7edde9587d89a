#!/usr/bin/env bash
# The rooms of the code and their arrows, as the README's map draws them: a
# room's files include only the rooms it may use, so that the hearing never
# reads a file, the converter and the hearing never use each other, and the
# page takes nothing of zx81load's command. Only zx81load's command reads
# recordings through libsndfile. Every room stands in the README's map.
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
# The rebuild's command reads the takes and writes the program through
# zx81load's files; the rest of the rebuild opens no file.
rebuild_command="rebuild/recover_command.cpp rebuild/recover_command.h"

checked=0
for room in "${!may_use[@]}"; do
    for file in "$source_dir/$room"/*.cpp "$source_dir/$room"/*.h; do
        [ -e "$file" ] || continue
        checked=$((checked + 1))
        relative=${file#"$source_dir/"}
        allowed=" ${may_use[$room]} "
        [[ " $rebuild_command " == *" $relative "* ]] && allowed+="load tapefile "
        while IFS= read -r used; do
            [[ $allowed == *" $used "* ]] || fault "$relative: $room/ may not use $used/"
        done < <(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u)
        if [ "$room" != load ] && grep -q '^#include <sndfile.h>' "$file"; then
            fault "$relative: only zx81load's command reads recordings through libsndfile"
        fi
    done
done
[ "$checked" -ge 40 ] || fault "only $checked files found under the rooms; have they moved?"

# The README's map names every room.
readme=$source_dir/README.md
for room in "${!may_use[@]}" tests bench examples docs packaging; do
    grep -q "^- \`$room/\`" "$readme" || fault "$readme: the map does not name $room/"
done

if [ "$faults" -gt 0 ]; then
    echo "$faults arrow(s) not on the map"
    exit 1
fi
echo "$checked files in ${#may_use[@]} rooms keep to their arrows"
