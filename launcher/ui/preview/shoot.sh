#!/usr/bin/env bash
# Screenshots of the built page with the stand-in host: preview/shoot.sh OUT.png 'theme=light&section=Settings' [WxH]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1 query=${2:-} size=${3:-1280,800}
port=4178
node "$here/serve.mjs" "$port" >/dev/null &
server=$!
profile=$(mktemp -d)
trap 'kill "$server"; rm -rf "$profile"' EXIT
sleep 0.5
chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
  --disable-sync --no-first-run --user-data-dir="$profile" --hide-scrollbars --window-size="$size" \
  --virtual-time-budget=4000 --screenshot="$out" "http://127.0.0.1:$port/?$query" >/dev/null 2>&1
