#!/usr/bin/env bash
# The manual pages and the README against the code: zx81save's page carries
# the project's version and names every message the converter prints word
# for word under DIAGNOSTICS; zx81load's and zx81list's pages document each
# of their messages under DIAGNOSTICS; the help each program prints (run
# here) lists the options of its page's OPTIONS and says nothing of them that
# the page does not; zx81save's page and the README give each setting the
# default that the settings record starts with. A message, an option or a
# default changed in the code and not in the documents fails here. The page
# (web/zx81tape.html) must give each setting the same default, in its value
# and in the default it resets to.
#
# Usage: docs_match_code.sh SOURCE_DIR VERSION ZX81SAVE ZX81LOAD ZX81LIST
set -u
source_dir=$1
version=$2
zx81save=$3
zx81load=$4
zx81list=$5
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

# A page as the reader sees its words: dashes, backslashes and font changes
# unescaped.
plain_roff() {
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' "$1"
}

# Awk functions for the lines of a font macro (.B, .BI, ...): its arguments
# joined as groff joins them, with a space for one font and without one for
# alternating fonts.
roff_functions='
function is_font_macro(line) { return line ~ /^\.(B|I|SM|SB|BI|IB|BR|RB|IR|RI)( |$)/ }
function macro_words(line,   macro, rest, words, count, end, argument) {
    macro = substr(line, 2, index(line " ", " ") - 2)
    rest = substr(line, length(macro) + 3)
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
    return words
}
'

# The DIAGNOSTICS section of a page, one paragraph to a line, as the reader
# sees it: the font macros' words, a paragraph ended by any other request
# (.TP, .PP, .RS, ...), and each line of a no-fill block (.nf to .fi) a
# paragraph of its own.
diagnostic_paragraphs() {
    plain_roff "$1" | awk "$roff_functions"'
        function flush() { if (text != "") print text; text = "" }
        function add(words) { if (no_fill) print words; else text = (text == "" ? words : text " " words) }
        /^\.SH / { flush(); inside = ($0 == ".SH DIAGNOSTICS"); next }
        !inside || /^\.\\"/ { next }
        is_font_macro($0) { add(macro_words($0)); next }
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

# A help's options, one to a line: the option as the help writes it (its
# name and its argument), a tab, and what the help says of it, its lines
# joined.
help_entries() {
    awk '
        function flush() { if (option != "") print option "\t" text; option = "" }
        match($0, /^ +(-[^ ]+( [A-Z][^ ]*)?|[A-Za-z0-9]=[A-Z]+)  +/) {
            flush()
            option = substr($0, RSTART, RLENGTH)
            gsub(/^ +| +$/, "", option)
            text = substr($0, RSTART + RLENGTH)
            sub(/^\/\/ */, "", text)
            next
        }
        option != "" && /^          +[^ ]/ { line = $0; sub(/^ +/, "", line); text = text " " line; next }
        { flush() }
        END { flush() }
    '
}

# A page's OPTIONS, one entry to a line: its tag as the reader sees it, a
# tab, and the tag with the text under it.
option_entries() {
    plain_roff "$1" | awk "$roff_functions"'
        function flush() { if (tag != "") print tag "\t" text; tag = ""; text = "" }
        /^\.SH / { flush(); inside = ($0 == ".SH OPTIONS"); next }
        !inside || /^\.\\"/ { next }
        /^\.TP/ { flush(); want_tag = 1; next }
        /^\./ && !is_font_macro($0) { flush(); next }
        {
            words = is_font_macro($0) ? macro_words($0) : $0
            if (want_tag) { tag = words; text = words; want_tag = 0 }
            else if (tag != "") text = text " " words
        }
        END { flush() }
    '
}

# The help each program prints against the OPTIONS of its page. The options
# are the same both ways, each written with the same argument, and a default
# that either gives an option the other gives it too. Where the help's words
# are the project's own (own=yes: zx81load's and zx81list's; zx81save's usage
# keeps the words it has always had), the help says of an option nothing in
# words that the page's entry does not use (words of five letters or more,
# a plural as its singular), and both name the same operands (RECORDING,
# OUTPUT.p, NAME, ...: the words in capitals of the help's Usage lines and
# the options' arguments), which the page's SYNOPSIS names too.
check_help() {
    local program=$1 page=$2 help=$3 own=$4 usage line
    usage=$(grep -E "^(Usage:)? +$program " <<<"$help")
    while IFS= read -r line; do
        fault "$line"
    done < <(awk -F '\t' -v program="$program" -v page="$page" -v own="$own" -v usage="$usage" \
                 -v synopsis="$(plain_roff "$page" | awk "$roff_functions"'
                     /^\.SH / { inside = ($0 == ".SH SYNOPSIS"); next }
                     inside { print (is_font_macro($0) ? macro_words($0) : $0) }')" '
        function operands(text, found,   n, i, t, parts) {
            n = split(text, parts, /[^A-Za-z0-9_.]+/)
            for (i = 1; i <= n; i++) {
                t = parts[i]
                sub(/^\.+/, "", t)
                sub(/\.+$/, "", t)
                if (t ~ /^[A-Z][A-Z0-9_]*s$/) t = substr(t, 1, length(t) - 1)
                if (t in operand) found[t] = 1
            }
        }
        function words(text, shortest, found,   n, i, t, parts) {
            n = split(tolower(text), parts, /[^a-z]+/)
            for (i = 1; i <= n; i++) {
                t = parts[i]
                if (t == "" || length(t) < shortest) continue
                sub(/s$/, "", t)
                found[t] = 1
            }
        }
        function default_of(text,   d) {
            if (!match(text, /(def=|[Dd]efault:? )-?[0-9]+/)) return "none"
            d = substr(text, RSTART, RLENGTH)
            sub(/^[^-0-9]*/, "", d)
            return d
        }
        function set_text(set,   key, text) {
            text = ""
            for (key in set) text = text " " key
            return text == "" ? " none" : text
        }
        function same_set(a, b,   key) {
            for (key in a) if (!(key in b)) return 0
            for (key in b) if (!(key in a)) return 0
            return 1
        }
        NR == FNR { in_page[$1] = $2; pages++; next }
        { in_help[$1] = $2; helps++ }
        END {
            if (pages < 3) print page ": only " pages " entries found under OPTIONS; has its layout changed?"
            if (helps < 3) print program ": only " helps " options found in its help; has its layout changed?"
            if (own == "yes") {
                n = split(usage, parts, /[^A-Za-z0-9_.]+/)
                for (i = 1; i <= n; i++) if (parts[i] ~ /^[A-Z][A-Z0-9_]*(\.[a-z0-9]+)?$/) operand[parts[i]] = 1
                for (option in in_help) if (split(option, parts, " ") == 2) operand[parts[2]] = 1
                split("", a); split("", b)
                operands(usage, a)
                operands(synopsis, b)
                if (set_text(a) == " none") print program ": no operand found in the help\047s Usage lines"
                if (!same_set(a, b))
                    print program ": the help\047s Usage names" set_text(a) ", the SYNOPSIS of " page set_text(b)
            }
            for (option in in_help) {
                if (!(option in in_page)) {
                    print page ": OPTIONS has no entry " option ", which " program "\047s help lists"
                    continue
                }
                if (default_of(in_help[option]) != default_of(in_page[option]))
                    print program ": the help gives " option " the default " default_of(in_help[option]) \
                          ", " page " " default_of(in_page[option])
                if (own != "yes") continue
                split("", a); split("", b)
                words(option " " in_help[option], 5, a)
                words(in_page[option], 1, b)
                for (w in a) if (!(w in b))
                    print program ": the help says of " option " \"" w "\", a word its entry in " page " does not use"
                split("", a); split("", b)
                operands(option " " in_help[option], a)
                operands(in_page[option], b)
                if (!same_set(a, b))
                    print program ": the help of " option " names" set_text(a) ", its entry in " page set_text(b)
            }
            for (option in in_page)
                if (!(option in in_help)) print program "\047s help does not list " option ", which OPTIONS of " page " has"
        }
    ' <(option_entries "$page") <(help_entries <<<"$help"))
}

check_help zx81save "$source_dir/docs/zx81save.1" "$("$zx81save")" no
check_help zx81load "$source_dir/docs/zx81load.1" "$("$zx81load" --help)" yes
check_help zx81list "$source_dir/docs/zx81list.1" "$("$zx81list" --help)" yes

# zx81load and zx81list read a tape file by its name's extension, and say so
# in their help: every extension that the tape files' reader knows by name.
tape_extensions=$(grep -E 'return extension == ' "$source_dir/tapefile/tape_file.cpp" | grep -oE '"\.[a-z0-9]+"' |
    tr -d '"' | sort -u)
[ "$(wc -w <<<"$tape_extensions")" -ge 3 ] ||
    fault "$source_dir/tapefile/tape_file.cpp: the extensions of tape files were not found; has its layout changed?"
for program in zx81load zx81list; do
    help=$("${!program}" --help)
    for extension in $tape_extensions; do
        grep -qE -- "\\${extension}([^A-Za-z0-9]|\$)" <<<"$help" ||
            fault "$program: the help does not say that it reads a tape file named $extension"
    done
done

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
