#!/usr/bin/env bash
# The download engine against curl on a loopback nginx: 4,000 files shaped like the vendor's asset index, fetched
# at concurrency 6, 16 and 32 by `curl --parallel --parallel-max N` (the reference) and by the engine.
# Usage: bench/downloads/run.sh [BUILD_DIR]   (needs nginx-light, curl and a built bench_downloads)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/nginx.sh"
source "$here/../lib/measure.sh"
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_downloads -type f -perm -u+x | head -n 1)
[[ -x "$driver" ]] || { echo "bench_downloads not found under $build" >&2; exit 1; }
count=${ORVANE_BENCH_FILES:-4000}
port=${ORVANE_BENCH_PORT:-18481}
work=$(mktemp -d /tmp/orvane-bench-downloads-XXXXXX)
chmod 755 "$work"
cleanup() {
    stop_nginx
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/generate_files.py" "$work" "http://127.0.0.1:$port" "$count"
start_nginx "$work" "$port" "$work/srv"

verify_dest() {
    (cd "$work/dest" && awk '{ print $2 "  " $3 }' "$work/list.txt" | sha1sum --quiet -c - >/dev/null) && echo "$count" || echo "FAILED"
}

# Each figure is the median of $rounds runs, curl and the engine taking turns, so a busy machine hits both alike.
rounds=${ORVANE_BENCH_ROUNDS:-3}
printf '| concurrency | curl (s) | engine (s) | engine / curl | curl verified | engine verified |\n'
printf '|---|---|---|---|---|---|\n'
for n in 6 16 32; do
    curl_times=() engine_times=()
    for _ in $(seq "$rounds"); do
        rm -rf "$work/dest" && mkdir -p "$work/dest"
        start=$(seconds)
        (cd "$work/dest" && curl --parallel --parallel-max "$n" --create-dirs -s --no-progress-meter -f -K "$work/curl.cfg")
        curl_times+=("$(elapsed_since "$start")")
        curl_ok=$(verify_dest)

        rm -rf "$work/dest" && mkdir -p "$work/dest"
        read -r engine_time _ _ < <("$driver" "$work/list.txt" "$work/dest" "$n")
        engine_times+=("$engine_time")
        engine_ok=$(verify_dest)
    done
    curl_time=$(median "${curl_times[@]}")
    engine_time=$(median "${engine_times[@]}")
    ratio=$(awk -v e="$engine_time" -v c="$curl_time" 'BEGIN { printf "%.2f", e / c }')
    printf '| %s | %.2f | %.2f | %s | %s | %s |\n' "$n" "$curl_time" "$engine_time" "$ratio" "$curl_ok" "$engine_ok"
done
