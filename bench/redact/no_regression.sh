#!/usr/bin/env bash
# Whether a change to the masking shows a byte that the build before hid: runs two builds' redact_lines
# (build_against.sh builds the one before) over each text and prints every line where the second shows a word, or
# part of one, that the first hid, with both maskings and the words shown. A word is a run of letters and digits; one
# shown by the second and nowhere in the first's line counts. Ends with one count a text: a change lands with every
# count 0 on realistic text, or with each line listed named in its note and why.
# Texts: differential_corpus.py's corpus.log, token_soup.py's soups, the sweep's lines (bench/redact_sweep_lines),
# masked_log_lines, any log. A word counts when the first masking holds it nowhere, not even inside a longer word.
# Usage: no_regression.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR TEXT...
set -euo pipefail
if (($# < 3)); then
    echo "usage: no_regression.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR TEXT..." >&2
    exit 2
fi
before="$1/bench/redact_lines"
after="$2/bench/redact_lines"
shift 2
for program in "$before" "$after"; do
    if [ ! -x "$program" ]; then
        echo "no_regression: no $program" >&2
        exit 2
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for text in "$@"; do
    "$before" <"$text" >"$scratch/before"
    "$after" <"$text" >"$scratch/after"
    python3 - "$text" "$scratch/before" "$scratch/after" <<'PYTHON'
import collections
import re
import sys

MASK = b"***redacted***"
WORD = re.compile(rb"[A-Za-z0-9\x80-\xff]+")


def words(line):
    return collections.Counter(WORD.findall(line.replace(MASK, b" ")))


name, before_path, after_path = sys.argv[1:]
with open(name, "rb") as text, open(before_path, "rb") as before, open(after_path, "rb") as after:
    sources, befores, afters = (file.read().split(b"\n") for file in (text, before, after))
shown_lines = 0
for number, (source, masked_before, masked_after) in enumerate(zip(sources, befores, afters), 1):
    source = source.rstrip(b"\r")
    shown = words(masked_after) - words(masked_before)
    shown = [word for word in shown if word in source and word not in masked_before]
    if shown:
        shown_lines += 1
        print(f"{name}:{number}: shows {b' '.join(shown).decode(errors='replace')}")
        for label, line in (("line", source), ("before", masked_before), ("after", masked_after)):
            print(f"  {label:6} {line.decode(errors='replace')}")
print(f"{name}: {shown_lines} lines show what the build before hid")
PYTHON
done
