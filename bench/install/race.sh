#!/usr/bin/env bash
# Two `orvane-cmd version_install` of one version on one data folder, the second started DELAY seconds after the
# first, PAIRS times for each delay. Both must answer success and every file must verify; the loopback server's log
# tells how many files the pair fetched more than once.
# Usage: bench/install/race.sh [BUILD_DIR]   (ORVANE_RACE_DELAYS, default "0 0.5 1 1.5 2"; ORVANE_RACE_PAIRS, 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/nginx.sh"
source "$here/../lib/install_runs.sh"
build=${1:-$here/../../build}
cmd=$(find "$build" -name orvane-cmd -type f -perm -u+x | head -n 1)
[[ -x "$cmd" ]] || { echo "orvane-cmd not found under $build" >&2; exit 1; }
port=${ORVANE_BENCH_PORT:-18483}
work=$(mktemp -d /tmp/orvane-race-XXXXXX)
chmod 755 "$work"
cleanup() { stop_nginx; rm -rf "$work"; }
trap cleanup EXIT

python3 "$here/generate_version.py" "$work" "http://127.0.0.1:$port" "${ORVANE_BENCH_FILES:-4000}"
ORVANE_NGINX_ACCESS_LOG="$work/access.log" start_nginx "$work" "$port" "$work/srv"
export ORVANE_ENDPOINTS="$work/endpoints.json"
arguments='{"mcVersion":"1.21.4-bench"}'

failures=0
printf '| delay (s) | pair | first | second | files verified | files fetched twice |\n|---|---|---|---|---|---|\n'
for delay in ${ORVANE_RACE_DELAYS:-0 0.5 1 1.5 2}; do
    for pair in $(seq "${ORVANE_RACE_PAIRS:-5}"); do
        rm -rf "$work/data"
        : > "$work/access.log"
        "$cmd" --data "$work/data" version_install "$arguments" > "$work/first.out" 2> "$work/first.err" &
        first=$!
        sleep "$delay"
        "$cmd" --data "$work/data" version_install "$arguments" > "$work/second.out" 2> "$work/second.err" &
        second=$!
        first_status=ok second_status=ok
        wait "$first" || first_status="failed: $(head -n 1 "$work/first.out" | head -c 200)"
        wait "$second" || second_status="failed: $(head -n 1 "$work/second.out" | head -c 200)"
        [[ $first_status == ok && $second_status == ok ]] || failures=$((failures + 1))
        verified=$(verify_install "$work/data")
        [[ $verified != FAILED ]] || failures=$((failures + 1))
        twice=$(awk '$9 == 200 || $9 == 206 { print $7 }' "$work/access.log" | sort | uniq -d | wc -l)
        printf '| %s | %s | %s | %s | %s | %s |\n' "$delay" "$pair" "$first_status" "$second_status" "$verified" "$twice"
    done
done
echo "pairs with a failure: $failures"
((failures == 0))
