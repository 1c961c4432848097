#!/usr/bin/env bash
# Start-up cost of the tool: `zarn-driver --version` as a whole process against /bin/true, side
# by side in one hyperfine run (no shell in between). The goal is at most 1.3 times /bin/true.
# The run is repeated in rounds so that both commands see the same load; the last line gives
# the ratio of the medians of each round and of all rounds.
# Usage: bench/startup.sh [path to zarn-driver] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/zarn-driver}
rounds=${2:-5}
for needed in hyperfine jq; do
  if ! command -v "$needed" >/dev/null; then
    echo "$needed is missing (apt-get install $needed)" >&2
    exit 1
  fi
done
json=$(mktemp)
trap 'rm -f "$json"' EXIT
ratios=()
for ((round = 1; round <= rounds; round++)); do
  hyperfine -N --warmup 100 --runs 1000 --style basic --export-json "$json" \
    "$tool --version" "/bin/true" >&2
  ratios+=("$(jq -r '.results[0].median / .results[1].median' "$json")")
  jq -r '.results[] | "\(.command): median \(.median * 1e6 | floor) us, mean \(.mean * 1e6 | floor) us"' "$json"
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ r[NR] = $1 } END {
  printf "median ratio per round: "; for (i = 1; i <= NR; i++) printf "%.3f ", r[i];
  printf "\nmedian of the rounds: %.3f (goal: at most 1.3)\n", r[int((NR + 1) / 2)] }'
