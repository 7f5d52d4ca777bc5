#!/usr/bin/env bash
# A whole version install by the real program against curl on a loopback nginx. The served version is synthetic and
# modern (40 libraries with natives, a 23 MB client jar, 4,000 asset objects shaped like the vendor's index).
# Times `orvane-cmd version_install` into an empty data folder (cold) and again with everything in place (warm),
# and `curl --parallel --parallel-max N` fetching the same files (the reference) at the launcher's default
# download concurrency, read from its settings.
# Usage: bench/install/run.sh [BUILD_DIR]   (needs nginx-light, curl, python3 and a built orvane-cmd)
# ORVANE_BENCH_KEEP=1 keeps the work folder (the data folder and its logs/launcher.log) for a look afterwards.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/nginx.sh"
source "$here/../lib/measure.sh"
build=${1:-$here/../../build}
cmd=$(find "$build" -name orvane-cmd -type f -perm -u+x | head -n 1)
[[ -x "$cmd" ]] || { echo "orvane-cmd not found under $build" >&2; exit 1; }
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

# The launcher's default download concurrency, from a fresh data folder's settings (the answer is the first line).
"$cmd" --data "$work/settings-probe" settings_get > "$work/settings.json" 2> "$work/settings.err"
concurrency=$(head -n 1 "$work/settings.json" | python3 -c 'import json, sys; print(json.load(sys.stdin)["downloadConcurrency"])')

# Runs the install into $work/data; stops the benchmark with the program's own words if it is rejected.
run_install() {
    if ! "$cmd" --data "$work/data" version_install "$arguments" > "$work/install.out" 2> "$work/install.err"; then
        echo "version_install failed:" >&2
        head -n 1 "$work/install.out" >&2
        tail -n 20 "$work/install.err" >&2
        exit 1
    fi
}
verify_install() {
    (cd "$work/data" && sha1sum --quiet -c "$work/expected.txt" >/dev/null 2>&1) && wc -l < "$work/expected.txt" || echo "FAILED"
}

# Each round runs curl, then the cold install, then the warm one, so a busy machine hits all three alike.
curl_times=() cold_times=() warm_times=()
for _ in $(seq "$rounds"); do
    rm -rf "$work/dest" && mkdir -p "$work/dest"
    start=$(seconds)
    (cd "$work/dest" && curl --parallel --parallel-max "$concurrency" --create-dirs -s --no-progress-meter -f \
        -K "$work/curl.cfg")
    curl_times+=("$(elapsed_since "$start")")
    rm -rf "$work/dest"

    rm -rf "$work/data"
    start=$(seconds)
    run_install
    cold_times+=("$(elapsed_since "$start")")
    cold_ok=$(verify_install)

    start=$(seconds)
    run_install
    warm_times+=("$(elapsed_since "$start")")
    warm_ok=$(verify_install)
done

curl_time=$(median "${curl_times[@]}")
cold_time=$(median "${cold_times[@]}")
warm_time=$(median "${warm_times[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'concurrency %s, %s rounds, medians; goal: cold within 1.30x of curl, warm under 1 s\n' "$concurrency" "$rounds"
printf '| run | seconds | / curl | files verified |\n'
printf '|---|---|---|---|\n'
printf '| curl --parallel (reference) | %.2f | 1.00 | - |\n' "$curl_time"
printf '| install, cold | %.2f | %s | %s |\n' "$cold_time" "$(ratio "$cold_time" "$curl_time")" "$cold_ok"
printf '| install, warm | %.2f | %s | %s |\n' "$warm_time" "$(ratio "$warm_time" "$curl_time")" "$warm_ok"
printf 'all runs (s): curl %s; cold %s; warm %s\n' "${curl_times[*]}" "${cold_times[*]}" "${warm_times[*]}"
