#!/usr/bin/env bash
# Builds the optimised program and runs the whole-process benchmarks, printing each ratio, then the
# loopback server's load check (calls per second and p99, with and without hostile connections).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target preview_vs_du recovery_copy_vs_mv loopback_load
build/release/bench/preview_vs_du "${1:-/tmp/kelmira-bench-pc}"
build/release/bench/recovery_copy_vs_mv "${2:-/tmp/kelmira-bench-recovery}"
build/release/bench/loopback_load "${3:-4}" 10
