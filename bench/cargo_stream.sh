#!/usr/bin/env bash
# The build step's scan of cargo's message stream against jq on the same file.
# usage: bench/cargo_stream.sh [BUILD_DIR]   (a build made with -DZARN_BENCH=ON; default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen_cargo_stream.py "$work/stream.jsonl" 100000
bytes=$(stat -c %s "$work/stream.jsonl")
hyperfine --warmup 1 --runs 10 --export-json "$work/times.json" \
  -n "build step scan" "$build/bench/bench_cargo_stream_scan $work/stream.jsonl foo" \
  -n "jq select" "jq -c 'select(.reason == \"compiler-artifact\")' $work/stream.jsonl"
python3 - "$work/times.json" "$bytes" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
mb = int(sys.argv[2]) / 1e6
for r in results:
    print(f"{r['command']:>16}: {r['median']:.3f} s median, {mb / r['median']:.0f} MB/s ({mb:.0f} MB)")
print(f"scan throughput / jq throughput: {results[1]['median'] / results[0]['median']:.1f}x")
PY
