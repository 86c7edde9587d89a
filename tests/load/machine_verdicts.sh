#!/bin/sh
# zx81load against the ZX81's own LOAD: a few hundred recordings of ZX81
# programs (zx81save's stream and the machine's own SAVE signal, through the
# chains users' recordings go through and the edges where a model of the
# machine is most likely to differ from it), each with what a real ZX81's
# LOAD does at the four volumes a user tries, kept beside the project with
# the script that compares (compare.py). Passes when zx81load never writes a
# wrong program with status 0 and never fails, unwarned, where the machine
# loads. Skipped (77) where the recordings are not beside the project.
#   machine_verdicts.sh ZX81LOAD VERDICTS_DIR
load=$1 verdicts=$2
if [ ! -f "$verdicts/compare.py" ] || [ ! -f "$verdicts/verdicts.tsv" ]; then
    echo "SKIPPED: no recordings with the machine's verdicts in $verdicts"
    exit 77
fi
command -v python3 >/dev/null 2>&1 || { echo "SKIPPED: python3 is not installed"; exit 77; }
python3 "$verdicts/compare.py" "$load" --jobs 2
