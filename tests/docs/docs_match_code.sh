#!/usr/bin/env bash
# The manual pages and the README against the code: zx81save's page carries
# the project's version and names every message the converter prints word
# for word under DIAGNOSTICS; zx81load's and zx81list's pages document each
# of their messages under DIAGNOSTICS; zx81save's page and the README give
# each setting the default that the settings record starts with. A message
# or a default changed in the code and not in the documents fails here. The
# page (web/zx81tape.html) must give each setting the same default, in its
# value and in the default it resets to.
#
# Usage: docs_match_code.sh SOURCE_DIR VERSION
set -u
source_dir=$1
version=$2
page=$source_dir/docs/zx81save.1
readme=$source_dir/README.md
messages=$source_dir/core/messages.h
settings=$source_dir/core/conversion_settings.h
web_page=$source_dir/web/zx81tape.html
faults=0

fault() {
    echo "$*"
    faults=$((faults + 1))
}

grep -q "^\.TH ZX81SAVE 1 .*\"zx81tape $version\"" "$page" ||
    fault "$page: the .TH line does not name zx81tape $version"

# The page as text: dashes, backslashes and font changes unescaped.
plain_page=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\f[BIRP]//g' "$page")
diagnostics=$(awk '/^\.SH / { inside = ($0 == ".SH DIAGNOSTICS") } inside' <<<"$plain_page")

trim() {
    local text=$1
    text=${text#"${text%%[! ]*}"}
    printf '%s' "${text%"${text##*[! ]}"}"
}

# Each message is a printf format with at most one placeholder; the text on
# either side of it must stand on one line of the DIAGNOSTICS section.
message_count=0
while IFS= read -r format; do
    message_count=$((message_count + 1))
    format=${format//\\n/}
    before=$(trim "${format%%%[sc]*}")
    after=""
    [[ $format == *%[sc]* ]] && after=$(trim "${format#*%[sc]}")
    lines=$(grep -F -- "$before" <<<"$diagnostics")
    if [ -z "$lines" ] || { [ -n "$after" ] && ! grep -qF -- "$after" <<<"$lines"; }; then
        fault "$page: DIAGNOSTICS lacks the message \"$format\""
    fi
done < <(sed -n 's/^inline constexpr char MESSAGE_[A-Z_]*\[\] = "\(.*\)";$/\1/p' "$messages")
[ "$message_count" -ge 8 ] || fault "$messages: only $message_count messages found; has its layout changed?"

# The DIAGNOSTICS section of a page, one paragraph to a line, as the reader
# sees it: the arguments of the font macros (.B, .BI, ...) joined as groff
# joins them, a paragraph ended by any other request (.TP, .PP, .RS, ...),
# and each line of a no-fill block (.nf to .fi) a paragraph of its own.
diagnostic_paragraphs() {
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' "$1" | awk '
        function flush() { if (text != "") print text; text = "" }
        function add(words) { if (no_fill) print words; else text = (text == "" ? words : text " " words) }
        /^\.SH / { flush(); inside = ($0 == ".SH DIAGNOSTICS"); next }
        !inside || /^\.\\"/ { next }
        /^\.(B|I|SM|SB|BI|IB|BR|RB|IR|RI)( |$)/ {
            macro = substr($1, 2)
            rest = substr($0, length($1) + 2)
            words = ""
            count = 0
            while (rest != "") {
                sub(/^ +/, "", rest)
                if (rest == "") break
                if (substr(rest, 1, 1) == "\"") {
                    end = index(substr(rest, 2), "\"")
                    if (end == 0) end = length(rest)
                    argument = substr(rest, 2, end - 1)
                    rest = substr(rest, end + 2)
                } else {
                    end = index(rest, " ")
                    if (end == 0) end = length(rest) + 1
                    argument = substr(rest, 1, end - 1)
                    rest = substr(rest, end + 1)
                }
                count++
                words = (count > 1 && length(macro) == 1 ? words " " : words) argument
            }
            add(words)
            next
        }
        /^\./ {
            flush()
            if ($1 == ".nf") no_fill = 1
            if ($1 == ".fi") no_fill = 0
            next
        }
        { add($0) }
        END { flush() }
    '
}

# The messages of a messages.h as NAME, a tab and the format: the adjacent
# string literals joined, escapes read, the line end dropped. The usage and
# the version are the --help and --version texts, documented elsewhere.
message_formats() {
    awk '
        /^inline constexpr char MESSAGE_[A-Z0-9_]*\[\] =/ {
            name = $4
            sub(/\[\]$/, "", name)
            source = ""
            collecting = 1
        }
        collecting {
            source = source $0
            if ($0 !~ /;[ \t]*(\/\/.*)?$/) next
            collecting = 0
            if (name == "MESSAGE_USAGE" || name == "MESSAGE_VERSION") next
            format = ""
            quoted = 0
            for (i = 1; i <= length(source); i++) {
                c = substr(source, i, 1)
                if (!quoted) { if (c == "\"") quoted = 1; continue }
                if (c == "\"") { quoted = 0; continue }
                if (c == "\\") {
                    i++
                    c = substr(source, i, 1)
                    if (c == "n") continue
                    if (c == "t") c = "\t"
                }
                format = format c
            }
            print name "\t" format
        }
    ' "$1"
}

# Each message of a program must stand under DIAGNOSTICS on its page: every
# piece of its text between two placeholders that says something (four
# characters or more, spaces trimmed) in one paragraph, in the order of the
# format. The placeholders stand for what the page names in words.
check_messages() {
    local messages=$1 page=$2 least=$3 found name format
    found=$(message_formats "$messages" | wc -l)
    [ "$found" -ge "$least" ] || fault "$messages: only $found messages found; has its layout changed?"
    message_count=$((message_count + found))
    while IFS=$'\t' read -r name format; do
        fault "$page: DIAGNOSTICS lacks $name \"$format\""
    done < <(awk -F '\t' '
        NR == FNR { paragraph[++paragraphs] = $0; next }
        {
            rest = $2
            pieces = 0
            while (rest != "") {
                if (match(rest, /%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|z)?[diouxXfFeEgGcsp%]/)) {
                    piece = substr(rest, 1, RSTART - 1)
                    rest = substr(rest, RSTART + RLENGTH)
                } else {
                    piece = rest
                    rest = ""
                }
                gsub(/^ +| +$/, "", piece)
                if (length(piece) >= 4) piece_of[++pieces] = piece
            }
            documented = (pieces == 0)
            for (p = 1; p <= paragraphs && !documented; p++) {
                text = paragraph[p]
                for (k = 1; k <= pieces; k++) {
                    at = index(text, piece_of[k])
                    if (at == 0) break
                    text = substr(text, at + length(piece_of[k]))
                }
                documented = (k > pieces)
            }
            if (!documented) print $1 "\t" $2
        }
    ' <(diagnostic_paragraphs "$page") <(message_formats "$messages"))
}
# zx81load's messages stand in three rooms: the command's own, those of a
# program heard (which the page shows too) and those of a rebuild.
check_messages "$source_dir/load/messages.h" "$source_dir/docs/zx81load.1" 20
check_messages "$source_dir/hearing/messages.h" "$source_dir/docs/zx81load.1" 10
check_messages "$source_dir/rebuild/messages.h" "$source_dir/docs/zx81load.1" 3
check_messages "$source_dir/basic/messages.h" "$source_dir/docs/zx81list.1" 5

# The option that sets each field of the settings record.
declare -A key_of=(
    [intro_blocks]=i [outro_blocks]=o [gap_before_one]=p
    [gap_before_zero]=q [extra_rate_one]=1 [extra_rate_zero]=0
)
default_count=0
while read -r field value; do
    key=${key_of[$field]:-}
    if [ -z "$key" ]; then
        fault "$settings: no option is known for the field $field"
        continue
    fi
    default_count=$((default_count + 1))
    documented=$(awk -v item=".BI $key= NN" '
        /^\.SH / { options = ($0 == ".SH OPTIONS") }
        options && $0 == item { inside = 1; next }
        inside && /^\.(TP|PP|SH)/ { exit }
        inside && match($0, /Default: -?[0-9]+/) { print substr($0, RSTART + 9, RLENGTH - 9); exit }
    ' "$page")
    [ "$documented" = "$value" ] ||
        fault "$page: $key=NN has the default '${documented}', the code $value"
    grep -qF -- "| \`$key=NN\` | $value |" "$readme" ||
        fault "$readme: the options table does not give $key=NN the default $value"
    grep -qF -- "data-key=\"$key\" data-default=\"$value\" type=\"text\" inputmode=\"numeric\" value=\"$value\"" \
        "$web_page" || fault "$web_page: the setting $key= does not start at and reset to $value"
done < <(sed -n 's/^ *std::int32_t \([a-z_]*\) = \(-\{0,1\}[0-9]*\);.*/\1 \2/p' "$settings")
[ "$default_count" -eq 6 ] || fault "$settings: $default_count settings found, 6 expected"

if [ "$faults" -gt 0 ]; then
    echo "$faults difference(s) between the documents and the code"
    exit 1
fi
echo "the manual pages, the README and the page match the code: $message_count messages, $default_count defaults"
