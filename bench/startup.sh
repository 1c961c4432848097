#!/usr/bin/env bash
# Start-up cost of the tool: `zarn-driver --version` as a whole process against /bin/true, side
# by side in one hyperfine run (no shell in between). The goal is at most 1.3 times /bin/true.
# hyperfine runs the two commands one after the other, so the run is repeated in rounds and the
# ratio of the medians is given per round; when the bench build has spawn_compare, the two are
# also timed in turns, which keeps the ratio steady while the machine's load changes.
# Usage: bench/startup.sh [path to zarn-driver] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/zarn-driver}
rounds=${2:-3}
compare=${SPAWN_COMPARE:-build-bench/bench/spawn_compare}
for needed in hyperfine jq; do
  if ! command -v "$needed" >/dev/null; then
    echo "$needed is missing (apt-get install $needed)" >&2
    exit 1
  fi
done
json=$(mktemp)
trap 'rm -f "$json"' EXIT
for ((round = 1; round <= rounds; round++)); do
  hyperfine -N --warmup 100 --runs 1000 --style none --export-json "$json" \
    "$tool --version" "/bin/true" >/dev/null
  jq -r '"hyperfine round '"$round"': " + ([.results[] | "\(.command) median \(.median * 1e6 | floor) us"]
         | join(", ")) + ", ratio \(.results[0].median / .results[1].median * 1000 | round / 1000)"' "$json"
done
if [[ -x "$compare" ]]; then
  echo "in turns:"
  "$compare" 1000 "$tool --version" /bin/true
fi
