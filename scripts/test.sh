#!/usr/bin/env bash
# Builds and runs every test: unit, Qt back end and end-to-end in the release
# build (GCC), all of them again with AddressSanitizer and
# UndefinedBehaviorSanitizer (Clang, the program too), and the unit tests
# unoptimised (Clang, -O0); then checks the install tree and the Debian package
# of the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
for preset in default sanitize debug-clang; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== package =="
scripts/check-package.sh build/default
