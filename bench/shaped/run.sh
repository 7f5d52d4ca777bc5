#!/usr/bin/env bash
# A cold version install over a shaped link, against curl fetching the same files over HTTP/1.1 and over HTTP/2.
# The synthetic version of bench/install (40 libraries, a 23 MB client jar, 4,000 asset objects) is served by a
# loopback nginx speaking TLS with HTTP/2 and HTTP/1.1; link_shaper sits between it and the clients and gives the
# link a round trip and a rate (default shapes: 20 ms / 1 Gbit/s, 60 ms / 200 Mbit/s, 150 ms / 50 Mbit/s).
# At each shape every round times, in turn:
# - `curl --parallel --parallel-max N --http1.1` writing the files to disk, unverified;
# - the same with `--http2` (one connection, N streams);
# - `orvane-cmd version_install` into an empty data folder with downloadConcurrency N: cold, verified, to disk.
# The table holds medians of the rounds, each run's ratio to the faster curl, the 1-minute load average when the
# run began, and the bytes held on the link towards the client (the bytes in flight: the most a run can have is
# about one bandwidth-delay product in the delay line plus what queues for the rate).
# Usage: bench/shaped/run.sh [BUILD_DIR]   (needs nginx-light with http2, curl, openssl, time, python3, a built
# orvane-cmd and link_shaper)
# ORVANE_BENCH_SHAPES lists "RTT_MS:MBIT" shapes; ORVANE_BENCH_CONCURRENCY is N (6 unless set);
# ORVANE_BENCH_FILES the asset count (4000); ORVANE_BENCH_ROUNDS the rounds (1); ORVANE_BENCH_KEEP=1 keeps the
# work folder (the shaper's samples, the data folder and its logs).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/nginx.sh"
source "$here/../lib/measure.sh"
source "$here/../lib/bench_ca.sh"
source "$here/../lib/install_runs.sh"
build=${1:-$here/../../build}
cmd=$(find "$build" -name orvane-cmd -type f -perm -u+x | head -n 1)
shaper=$(find "$build" -name link_shaper -type f -perm -u+x | head -n 1)
[[ -x "$cmd" ]] || { echo "orvane-cmd not found under $build" >&2; exit 1; }
[[ -x "$shaper" ]] || { echo "link_shaper not found under $build" >&2; exit 1; }
count=${ORVANE_BENCH_FILES:-4000}
server_port=${ORVANE_BENCH_PORT:-18483}
link_port=$((server_port + 1))
rounds=${ORVANE_BENCH_ROUNDS:-1}
n=${ORVANE_BENCH_CONCURRENCY:-6}
shapes=${ORVANE_BENCH_SHAPES:-20:1000 60:200 150:50}
work=$(mktemp -d /tmp/orvane-bench-shaped-XXXXXX)
chmod 755 "$work"
shaper_pid=""
stop_shaper() {
    [[ -n "$shaper_pid" ]] && kill "$shaper_pid" 2>/dev/null && wait "$shaper_pid" 2>/dev/null
    shaper_pid=""
}
cleanup() {
    stop_shaper
    stop_nginx
    if [[ -n "${ORVANE_BENCH_KEEP:-}" ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Every address names the link's port; the shaper passes the connections on to nginx.
python3 "$here/../install/generate_version.py" "$work" "https://127.0.0.1:$link_port" "$count"
make_bench_ca "$work/tls"
start_nginx "$work" "$server_port" "$work/srv" "$work/tls"
export ORVANE_ENDPOINTS="$work/endpoints.json"
arguments='{"mcVersion":"1.21.4-bench"}'
probe_settings

load_now() { cut -d ' ' -f 1 /proc/loadavg; }

# Each run prints "seconds start end" (wall-clock readings, to find its stretch in the shaper's samples).
run_curl() {
    local protocol=$1
    rm -rf "$work/dest" && mkdir -p "$work/dest"
    local start end
    start=$(seconds)
    (cd "$work/dest" && curl --parallel --parallel-max "$n" "$protocol" --cacert "$work/tls/ca.pem" --create-dirs \
        -s --no-progress-meter -f -K "$work/curl.cfg")
    end=$(seconds)
    rm -rf "$work/dest"
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $start $end"
}
run_install() {
    rm -rf "$work/data"
    "$cmd" --data "$work/data" settings_save "$(settings_with "$n")" > "$work/settings-save.out" 2>&1
    local start end
    start=$(seconds)
    "$cmd" --ca-file "$work/tls/ca.pem" --data "$work/data" version_install "$arguments" > "$work/install.out" \
        2> "$work/install.err" || {
        echo "version_install failed:" >&2
        head -n 1 "$work/install.out" >&2
        tail -n 20 "$work/install.err" >&2
        exit 1
    }
    end=$(seconds)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $start $end"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? a : b }'; }

printf 'concurrency %s, %s rounds, medians; goal: install cold within 1.10x of the faster curl\n' "$n" "$rounds"
printf '| shape | run | seconds | / faster curl | load at start | files verified | MB in flight: mean, peak | Mbit/s delivered |\n'
printf '|---|---|---|---|---|---|---|---|\n'
timelines=()
for shape in $shapes; do
    rtt=${shape%%:*} mbit=${shape##*:}
    label="${rtt} ms / ${mbit} Mbit/s"
    : > "$work/samples-$rtt"
    "$shaper" "$link_port" "$server_port" "$rtt" "$mbit" "$work/samples-$rtt" &
    shaper_pid=$!
    sleep 0.3
    declare -A times=() loads=() flight=()
    for kind in h1 h2 install; do times[$kind]=""; loads[$kind]=""; done
    verified=""
    for _ in $(seq "$rounds"); do
        for kind in h1 h2 install; do
            load=$(load_now)
            case $kind in
                h1) read -r took start end < <(run_curl --http1.1) ;;
                h2) read -r took start end < <(run_curl --http2) ;;
                install) read -r took start end < <(run_install); verified=$(verify_install "$work/data") ;;
            esac
            times[$kind]+="$took " loads[$kind]+="$load "
            # The last round's stretch describes the link.
            flight[$kind]=$(python3 "$here/in_flight.py" "$work/samples-$rtt" "$start" "$end")
        done
    done
    stop_shaper
    h1=$(median ${times[h1]}) h2=$(median ${times[h2]}) install=$(median ${times[install]})
    faster=$(smaller "$h1" "$h2")
    for kind in h1 h2 install; do
        case $kind in
            h1) name="curl --parallel, HTTP/1.1, to disk" took=$h1 files="-" ;;
            h2) name="curl --parallel, HTTP/2, to disk" took=$h2 files="-" ;;
            install) name="install, cold" took=$install files=$verified ;;
        esac
        read -r mean peak rate eighths <<< "${flight[$kind]}"
        printf '| %s | %s | %.2f | %s | %s | %s | %s, %s | %s |\n' "$label" "$name" "$took" "$(ratio "$took" "$faster")" \
            "${loads[$kind]% }" "$files" "$mean" "$peak" "$rate"
        timelines+=("| $label | $name | ${eighths// / | } |")
    done
    unset times loads flight
done
printf '\nMB in flight towards the client over each run (mean of each eighth of the last round)\n'
printf '| shape | run | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 |\n|---|---|---|---|---|---|---|---|---|---|\n'
printf '%s\n' "${timelines[@]}"
