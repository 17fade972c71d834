#!/usr/bin/env bash
# Random input scripts through the whole program under AddressSanitizer and
# UndefinedBehaviorSanitizer, for as long as asked:
#   scripts/fuzz.sh [seconds] [first seed]     (default 600 s from seed 1)
# on every hardware thread. BRAKOVEL_FUZZ_SEEDS=N runs exactly N seeds instead,
# BRAKOVEL_FUZZ_THREADS=N sets the threads, and BRAKOVEL_FUZZ_SCRIPT=file
# replays one saved script. A failure prints its seed and a reduced script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)" --target fuzz_tests
export BRAKOVEL_FUZZ_SECONDS="${1:-600}"
export BRAKOVEL_FUZZ_SEED="${2:-${BRAKOVEL_FUZZ_SEED:-1}}"
export BRAKOVEL_FUZZ_THREADS="${BRAKOVEL_FUZZ_THREADS:-$(nproc)}"
exec build/sanitize/tests/fuzz/fuzz_tests --gtest_filter=InputFuzz.RandomScriptsKeepEveryCheck
