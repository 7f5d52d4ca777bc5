#!/usr/bin/env bash
# Sets up, builds and starts the launcher.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build="${ORVANE_BUILD_DIR:-$top/build}"
if [ -x "$build/launcher/orvane-launcher" ]; then
    exec "$build/launcher/orvane-launcher" "$@"
fi
echo "Built the libraries and their tests. The launcher program ($build/launcher/orvane-launcher) is not part of the tree yet; this command will start it once it is."
