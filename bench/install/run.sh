#!/usr/bin/env bash
# A whole version install by the real program against curl on a loopback nginx. The served version is synthetic and
# modern (40 libraries with natives, a 23 MB client jar, 4,000 asset objects shaped like the vendor's index).
# At each download concurrency (6 and 16 unless ORVANE_BENCH_CONCURRENCY lists others) every round times, in turn:
# - `curl --parallel --parallel-max N` fetching the same files into /dev/null: the network's pace, no disk, no checks;
# - the same curl writing the files to disk, unverified;
# - `orvane-cmd version_install` into an empty data folder (cold), with its CPU time and wake-ups;
# - the same install again with everything in place (warm), on every core and pinned to two (`taskset`);
# - the program starting and answering `settings_get`: the part of every run that is no install work at all.
# The table holds medians of the rounds and each figure's ratio to the /dev/null reference.
# Usage: bench/install/run.sh [BUILD_DIR]   (needs nginx-light, curl, time, python3 and a built orvane-cmd)
# ORVANE_BENCH_KEEP=1 keeps the work folder (the data folder and its logs/launcher.log) for a look afterwards.
# ORVANE_BENCH_PIN lists the cores of the pinned warm run (0,1 unless set).
# ORVANE_BENCH_OTHER names another build's orvane-cmd (an earlier commit's, say): every round then also installs
# cold with it, the two taking turns at going first, and the table adds its median and this build's cold time ÷ the
# other's as the geometric mean of the rounds, with the load average at the start and the end of the rounds.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/nginx.sh"
source "$here/../lib/measure.sh"
source "$here/../lib/install_runs.sh"
build=${1:-$here/../../build}
cmd=$(find "$build" -name orvane-cmd -type f -perm -u+x | head -n 1)
[[ -x "$cmd" ]] || { echo "orvane-cmd not found under $build" >&2; exit 1; }
other=${ORVANE_BENCH_OTHER:-}
[[ -z "$other" || -x "$other" ]] || { echo "ORVANE_BENCH_OTHER: $other is not a program" >&2; exit 1; }
count=${ORVANE_BENCH_FILES:-4000}
port=${ORVANE_BENCH_PORT:-18482}
rounds=${ORVANE_BENCH_ROUNDS:-3}
work=$(mktemp -d /tmp/orvane-bench-install-XXXXXX)
chmod 755 "$work"
cleanup() {
    stop_nginx
    if [[ -n "${ORVANE_BENCH_KEEP:-}" ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

python3 "$here/generate_version.py" "$work" "http://127.0.0.1:$port" "$count"
start_nginx "$work" "$port" "$work/srv"
export ORVANE_ENDPOINTS="$work/endpoints.json"
arguments='{"mcVersion":"1.21.4-bench"}'

# Each run saves a fresh data folder's settings with its own concurrency.
probe_settings
# The same files as curl.cfg, every one written to /dev/null.
sed 's|^output = .*|output = "/dev/null"|' "$work/curl.cfg" > "$work/curl-null.cfg"

# Runs the install into the data folder named second ($work/data unless given) with the orvane-cmd named first ($cmd
# unless given), pinned to the cores in $pin when set; stops the benchmark with the program's own words if it is
# rejected. Prints "wall user system wake-ups": seconds, and the times a thread went to sleep waiting (voluntary
# context switches).
pin=""
run_install() {
    local program=${1:-$cmd} data=${2:-$work/data}
    local -a runner=()
    [[ -n "$pin" ]] && runner=(taskset -c "$pin")
    /usr/bin/time -f '%e %U %S %w' -o "$work/install.time" "${runner[@]}" "$program" --data "$data" version_install \
        "$arguments" > "$work/install.out" 2> "$work/install.err" || {
        echo "version_install failed:" >&2
        head -n 1 "$work/install.out" >&2
        tail -n 20 "$work/install.err" >&2
        exit 1
    }
    cat "$work/install.time"
}
# The program's start and a command with no work: loading its libraries, opening the database, the exit.
run_start() {
    /usr/bin/time -f '%e' -o "$work/start.time" "$cmd" --data "$work/data" settings_get > /dev/null 2>&1
    cat "$work/start.time"
}
run_curl() {
    local n=$1 config=$2
    rm -rf "$work/dest" && mkdir -p "$work/dest"
    local start
    start=$(seconds)
    (cd "$work/dest" && curl --parallel --parallel-max "$n" --create-dirs -s --no-progress-meter -f -K "$config")
    elapsed_since "$start"
    rm -rf "$work/dest"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
# The geometric mean of the ratios of two equally long lists: "a1 a2 ..." and "b1 b2 ...".
geometric_mean_ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
        for (i = 1; i <= n; i++) s += log(x[i] / y[i]); printf "%.3f", exp(s / n) }'
}
load_average() { cut -d ' ' -f 1 /proc/loadavg; }
# An empty data folder DATA with this concurrency's settings, saved by PROGRAM.
fresh_data() {
    local program=$1 data=$2
    rm -rf "$data"
    "$program" --data "$data" settings_save "$(settings_with "$n")" > "$work/settings-save.out" 2>&1 || {
        echo "settings_save failed with $program:" >&2
        cat "$work/settings-save.out" >&2
        exit 1
    }
}
# The other build's cold install, into a data folder of its own.
other_cold_install() {
    fresh_data "$other" "$work/data-other"
    read -r wall _ _ _ < <(run_install "$other" "$work/data-other")
    other_times+=("$wall") other_ok=$(verify_install "$work/data-other")
    rm -rf "$work/data-other"
}

concurrencies=${ORVANE_BENCH_CONCURRENCY:-6 16}
printf '%s rounds, medians; goals: cold within 1.00x of curl into /dev/null, warm within 0.18 s\n' "$rounds"
printf '| concurrency | run | seconds | / curl to /dev/null | CPU seconds | wake-ups | files verified |\n'
printf '|---|---|---|---|---|---|---|\n'
for n in $concurrencies; do
    null_times=() disk_times=() cold_times=() cold_cpu=() cold_wakes=() warm_times=() warm2_times=() start_times=()
    other_times=() cold_ok="" warm_ok="" other_ok=""
    load_first=$(load_average)
    # Each round runs every kind once, so a busy machine hits them alike.
    for round in $(seq "$rounds"); do
        null_times+=("$(run_curl "$n" "$work/curl-null.cfg")")
        disk_times+=("$(run_curl "$n" "$work/curl.cfg")")

        # The other build goes first in every second round, so neither always finds the machine as the other left it.
        [[ -n "$other" ]] && ((round % 2 == 0)) && other_cold_install
        fresh_data "$cmd" "$work/data"
        read -r wall user system wakes < <(run_install)
        cold_times+=("$wall") cold_cpu+=("$(sum "$user" "$system")") cold_wakes+=("$wakes")
        cold_ok=$(verify_install "$work/data")
        [[ -n "$other" ]] && ((round % 2 == 1)) && other_cold_install

        read -r wall _ _ _ < <(run_install)
        warm_times+=("$wall")
        pin=${ORVANE_BENCH_PIN:-0,1}
        read -r wall _ _ _ < <(run_install)
        pin=""
        warm2_times+=("$wall")
        warm_ok=$(verify_install "$work/data")
        start_times+=("$(run_start)")
    done
    null_time=$(median "${null_times[@]}")
    row() {
        printf '| %s | %s | %.3f | %s | %s | %s | %s |\n' "$n" "$1" "$2" "$(ratio "$2" "$null_time")" "$3" "$4" "$5"
    }
    row "curl --parallel into /dev/null (reference)" "$null_time" "-" "-" "-"
    row "curl --parallel to disk" "$(median "${disk_times[@]}")" "-" "-" "-"
    row "install, cold" "$(median "${cold_times[@]}")" "$(median "${cold_cpu[@]}")" "$(median "${cold_wakes[@]}")" \
        "$cold_ok"
    row "install, warm" "$(median "${warm_times[@]}")" "-" "-" "$warm_ok"
    row "install, warm, 2 cores" "$(median "${warm2_times[@]}")" "-" "-" "$warm_ok"
    row "program start, no work (settings_get)" "$(median "${start_times[@]}")" "-" "-" "-"
    printf '| %s | all runs | null %s; disk %s; cold %s (CPU %s, wake-ups %s); warm %s; warm on 2 %s; start %s | | | | |\n' \
        "$n" "${null_times[*]}" "${disk_times[*]}" "${cold_times[*]}" "${cold_cpu[*]}" "${cold_wakes[*]}" \
        "${warm_times[*]}" "${warm2_times[*]}" "${start_times[*]}"
    if [[ -n "$other" ]]; then
        row "install, cold, other build ($other)" "$(median "${other_times[@]}")" "-" "-" "$other_ok"
        printf '| %s | cold ÷ other build cold, geometric mean of %s rounds | %s | load average %s at the start, %s at the end | | | |\n' \
            "$n" "$rounds" "$(geometric_mean_ratio "${cold_times[*]}" "${other_times[*]}")" "$load_first" \
            "$(load_average)"
        printf '| %s | all runs, other build | cold %s | | | | |\n' "$n" "${other_times[*]}"
    fi
done
