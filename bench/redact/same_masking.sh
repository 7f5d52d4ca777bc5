#!/usr/bin/env bash
# Whether a change to the masking kept what it masks: runs two builds' redact_lines (build_against.sh builds one
# from another revision) over each text and prints, per text, how many lines the second masks differently, and for
# each build how many lines change when its masked output is masked again, and how many its redact_text masks
# otherwise as one whole text than line by line. Texts: token_soup.py's, the differential's corpus, any log.
# Usage: same_masking.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR TEXT...
set -euo pipefail
if (($# < 3)); then
    echo "usage: same_masking.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR TEXT..." >&2
    exit 2
fi
before="$1/bench/redact_lines"
after="$2/bench/redact_lines"
shift 2
for program in "$before" "$after" "${before%_lines}_text" "${after%_lines}_text"; do
    if [ ! -x "$program" ]; then
        echo "same_masking: no $program" >&2
        exit 2
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Lines of the first file that differ from the second's, a line's number the same in both.
differing() {
    diff "$1" "$2" | grep -c '^<' || true
}

printf '%-40s %10s %16s %16s %16s %16s\n' text differing "again (before)" "again (after)" "whole (before)" \
    "whole (after)"
for text in "$@"; do
    for side in before after; do
        program=$before
        [ "$side" = after ] && program=$after
        "$program" <"$text" >"$scratch/$side"
        "$program" <"$scratch/$side" >"$scratch/$side.again"
        "${program%_lines}_text" <"$text" >"$scratch/$side.whole"
    done
    printf '%-40s %10s %16s %16s %16s %16s\n' "$(basename "$text")" \
        "$(differing "$scratch/before" "$scratch/after")" \
        "$(differing "$scratch/before" "$scratch/before.again")" \
        "$(differing "$scratch/after" "$scratch/after.again")" \
        "$(differing "$scratch/before" "$scratch/before.whole")" \
        "$(differing "$scratch/after" "$scratch/after.whole")"
done
