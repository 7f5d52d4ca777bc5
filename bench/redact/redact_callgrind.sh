#!/usr/bin/env bash
# Prints the instructions a byte of one redact_secrets call on each input of redact_inputs.cpp (or on those named),
# counted by callgrind, for the build whose bench/redact_once it runs: unlike MB/s, a count a busy machine does not
# move, so two maskings compare on it at any load. Under callgrind an 8 MiB input takes seconds to a minute.
# Usage: redact_callgrind.sh BUILD_DIR [NAME...]   (names: BUILD_DIR/bench/redact_once --list)
set -euo pipefail
if (($# < 1)); then
    echo "usage: redact_callgrind.sh BUILD_DIR [NAME...]" >&2
    exit 2
fi
program="$1/bench/redact_once"
shift
if [ ! -x "$program" ]; then
    echo "redact_callgrind: no $program (build redact_once, or run build_against.sh)" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null; then
    echo "redact_callgrind: valgrind is missing (apt-get install valgrind)" >&2
    exit 2
fi
if (($# == 0)); then
    mapfile -t names < <("$program" --list)
else
    names=("$@")
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

printf '%-36s %10s %14s %8s\n' input bytes instructions "a byte"
for name in "${names[@]}"; do
    # Only the masking call itself is counted; building the input is left out.
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measured_masking*' \
        --callgrind-out-file="$scratch/counts" "$program" "$name" >"$scratch/said" 2>"$scratch/valgrind.log" || {
        echo "redact_callgrind: $name failed:" >&2
        cat "$scratch/said" "$scratch/valgrind.log" >&2
        exit 1
    }
    bytes=$(awk '{ print $1; exit }' "$scratch/said")
    instructions=$(awk '/^totals:/ { print $2 }' "$scratch/counts")
    awk -v name="$name" -v bytes="$bytes" -v instructions="$instructions" \
        'BEGIN { printf "%-36s %10d %14.0f %8.2f\n", name, bytes, instructions, instructions / bytes }'
done
