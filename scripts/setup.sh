#!/usr/bin/env bash
# Installs what the project needs to build and test on Debian. Idempotent and quiet when all is present;
# refreshes the package lists only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The front end builds with the machine's Node.js (20 or newer); Debian's own is older, so it is only a fallback.
if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing nodejs and npm"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# Front-end packages, from the committed lock file; skipped when the installed tree matches it.
ui="$here/../launcher/ui"
if [ -f "$ui/package-lock.json" ]; then
    stamp="$ui/node_modules/.orvane-lock"
    if ! cmp -s "$ui/package-lock.json" "$stamp" 2>/dev/null; then
        echo "setup: installing front-end packages"
        (cd "$ui" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$ui/package-lock.json" "$stamp"
    fi
fi
