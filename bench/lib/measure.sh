# Timing helpers for the benchmark scripts. Source it.

# Wall-clock seconds, with nanoseconds.
seconds() { date +%s.%N; }

# Seconds from START (a `seconds` reading) to now.
elapsed_since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { print b - a }'; }

# The median of the arguments (the lower middle one for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
