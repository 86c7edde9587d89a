# The steps that zx81load's shell tests share, sourced by each of them after
# it has set save (zx81save) and files (test_files): a temporary folder to
# work in, removed at the end, and the making of programs and recordings.
SKIPPED=77
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAILED: $*"; exit 1; }

need_sox() {
    command -v sox >/dev/null 2>&1 || { echo "SKIPPED: sox is not installed"; exit $SKIPPED; }
}

# make_program NAME SIZE [zx81save settings]: NAME.p and its recording NAME.raw
make_program() {
    name=$1 size=$2
    shift 2
    "$files" program "$size" "$size" "$name.p" || fail "test_files program $size"
    "$save" "$name.p" "$name.raw" "-f$name" "$@" >/dev/null || fail "zx81save $name.p"
}
