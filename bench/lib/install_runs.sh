# For the benchmarks that install the version bench/install/generate_version.py wrote into $work, with the
# orvane-cmd at $cmd. Source it, then:
#   probe_settings       reads a fresh data folder's settings once (into $work/settings.json)
#   settings_with N      the `settings_save` argument: those settings with downloadConcurrency N
#   verify_install DATA  how many of the expected files DATA holds, every one matching its digest, or FAILED

probe_settings() {
    "$cmd" --data "$work/settings-probe" settings_get > "$work/settings.json" 2> "$work/settings.err"
}

settings_with() {
    head -n 1 "$work/settings.json" | python3 -c 'import json, sys
settings = json.load(sys.stdin)
settings["downloadConcurrency"] = int(sys.argv[1])
print(json.dumps({"settings": settings}))' "$1"
}

verify_install() {
    (cd "$1" && sha1sum --quiet -c "$work/expected.txt" >/dev/null 2>&1) && wc -l < "$work/expected.txt" || echo "FAILED"
}
