#!/usr/bin/env bash
# Builds Brakovel (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target brakovel
exec build/default/brakovel
