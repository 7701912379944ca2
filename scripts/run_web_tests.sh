#!/usr/bin/env bash
# The live page's browser tests: headless Chromium driven by puppeteer-core against `escape-sim --serve`.
# Installs what is missing first: Chromium and npm (Debian packages), then web/node_modules (npm ci, the
# versions pinned in web/package-lock.json).
# Usage: scripts/run_web_tests.sh [path/to/escape-sim]
set -euo pipefail
cd "$(dirname "$0")/.."
SIM="${1:-build/default/escape-sim}"
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo

missing=""
command -v chromium >/dev/null || [ -n "${CHROMIUM:-}" ] || missing="$missing chromium"
command -v node >/dev/null || missing="$missing nodejs"
command -v npm >/dev/null || missing="$missing npm"
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
if [ ! -d web/node_modules/three ] || [ ! -d web/node_modules/puppeteer-core ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
export ESCAPE_SIM="$(realpath "$SIM")"
export CHROMIUM="${CHROMIUM:-$(command -v chromium)}"
exec node --test tests/web/
