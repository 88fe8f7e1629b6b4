#!/usr/bin/env bash
# Builds the optimised program and runs the whole-process benchmarks, printing each ratio, then the
# loopback server's load check (calls per second and p99, with and without hostile connections).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps >/dev/null
cmake --preset release >/dev/null
# The storage benchmark compares with gdu and jdupes, from Debian, as a user would install them.
for tool in gdu jdupes; do
    command -v "$tool" >/dev/null || apt-get install -y "$tool" >/dev/null || echo "could not install $tool" >&2
done
cmake --build --preset release -j2 --target preview_vs_du recovery_copy_vs_mv loopback_load storage_vs_du
build/release/bench/preview_vs_du "${1:-/tmp/kelmira-bench-pc}"
build/release/bench/recovery_copy_vs_mv "${2:-/tmp/kelmira-bench-recovery}"
build/release/bench/loopback_load "${3:-4}" 10
build/release/bench/storage_vs_du "${4:-/tmp/kelmira-bench-storage}"
