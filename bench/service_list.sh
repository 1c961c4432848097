#!/usr/bin/env bash
# `zarn-driver list` against the stand-in driver manager service on a private dbus-daemon:
#  1. 1,000, 10,000 and 50,000 drivers with ten bindings each (about 1.6, 16 and 82 MB of JSON):
#     wall time of the whole command, and the ratios 10k/1k (goal: at most 12) and 50k/10k
#     (goal: at most 5.5);
#  2. the 10,000-driver replies fetched by two `busctl call`s (the bare transport cost) against
#     the whole command (goal: the tool at most 1.6 times busctl).
# Needs the test build (build/tests/fake_drivers_service), dbus-daemon, busctl, hyperfine, jq,
# python3. Usage: bench/service_list.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
tool=$build/zarn-driver
service=$build/tests/fake_drivers_service
for needed in dbus-daemon busctl hyperfine jq python3; do
  command -v "$needed" >/dev/null || { echo "$needed is missing" >&2; exit 1; }
done
[[ -x $tool && -x $service ]] || { echo "build $build with the tests first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
# A helper's start time (field 22 of /proc/PID/stat; the name before it has no blank here).
started_at() { cut -d' ' -f22 "/proc/$1/stat" 2>/dev/null; }
cleanup() {
  # A helper that ended early was reaped by this shell and its process ID may be another
  # process's by now: only one that still started when it did is stopped.
  for entry in "${pids[@]}"; do
    [[ $(started_at "${entry% *}") == "${entry#* }" ]] && kill "${entry% *}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to ten seconds for a file to hold a line.
wait_for_line() {
  for ((i = 0; i < 100; i++)); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  echo "nothing in $1" >&2
  exit 1
}

# Starts a bus and a stand-in serving DRIVERS drivers and BINDINGS bindings; sets $address.
start_stand() {  # name drivers bindings
  local dir=$work/$1
  mkdir -p "$dir"
  python3 - "$dir" "$2" "$3" <<'PY'
import json, sys
d, n, m = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
drivers = [{"name": f"drv-{i:05d}", "version": f"1.{i % 7}.{i % 13}",
            "class": ["input", "sensor", "storage", "virtual"][i % 4],
            "enabled": i % 10 != 0} for i in range(n)]
bindings = [{"driver": f"drv-{(j * 7919) % n:05d}", "device": {"devnode": f"/dev/hidraw{j}"},
             "state": "running" if j % 5 else "restarting", "restarts": j % 4,
             "unit": f"zarn-driver-drv-{(j * 7919) % n:05d}-hidraw{j}.service"} for j in range(m)]
with open(f"{d}/ListDrivers", "w") as f: f.write("string\n" + json.dumps(drivers))
with open(f"{d}/ListBindings", "w") as f: f.write("string\n" + json.dumps(bindings))
PY
  : >"$dir/calls"
  dbus-daemon --config-file=tests/service_bus.conf --address="unix:path=$dir/bus" --nofork \
    --nopidfile --print-address=1 >"$dir/address" 2>/dev/null &
  pids+=("$! $(started_at $!)")
  wait_for_line "$dir/address"
  address=$(head -n 1 "$dir/address")
  "$service" "$address" "$dir" >"$dir/ready" &
  pids+=("$! $(started_at $!)")
  wait_for_line "$dir/ready"
}

start_stand small 1000 10000
small=$address
start_stand large 10000 100000
large=$address
start_stand huge 50000 500000
huge=$address
size() { echo $(($(stat -c %s "$work/$1/ListDrivers") + $(stat -c %s "$work/$1/ListBindings"))); }
echo "reply sizes: small $(size small) bytes, large $(size large) bytes, huge $(size huge) bytes"
DBUS_SYSTEM_BUS_ADDRESS=$large "$tool" list | wc -l | sed 's/^/lines printed for the large set: /'

json=$work/result.json
call() { echo "busctl --address=$1 call vuz.ezuruv.Ozedezu /org/zarnos/Drivers vuz.ezuruv.Ozedezu $2"; }
hyperfine --warmup 2 --runs "$runs" --style basic --export-json "$json" \
  -n "list 1k drivers" "DBUS_SYSTEM_BUS_ADDRESS='$small' $tool list >/dev/null" \
  -n "list 10k drivers" "DBUS_SYSTEM_BUS_ADDRESS='$large' $tool list >/dev/null" \
  -n "list 50k drivers" "DBUS_SYSTEM_BUS_ADDRESS='$huge' $tool list >/dev/null" \
  -n "busctl 10k drivers" "$(call "$large" ListDrivers) >/dev/null; $(call "$large" ListBindings) >/dev/null" >&2
jq -r '.results[] | "\(.command): median \(.median * 1000 | floor) ms"' "$json"
jq -r '"scaling 10k/1k: \(.results[1].median / .results[0].median * 100 | floor / 100) (goal: at most 12)"' "$json"
jq -r '"scaling 50k/10k: \(.results[2].median / .results[1].median * 100 | floor / 100) (goal: at most 5.5)"' "$json"
jq -r '"tool/busctl at 10k: \(.results[1].median / .results[3].median * 100 | floor / 100) (goal: at most 1.6)"' "$json"

# hyperfine runs one command's runs, then the next's: on a shared machine the load drifts in
# between. Here the three take turns, and each turn gives one ratio of each kind.
python3 - "$runs" "DBUS_SYSTEM_BUS_ADDRESS='$large' $tool list" \
  "DBUS_SYSTEM_BUS_ADDRESS='$huge' $tool list" \
  "$(call "$large" ListDrivers) >/dev/null; $(call "$large" ListBindings)" <<'PY'
import statistics, subprocess, sys, time
runs, list_10k, list_50k, busctl_10k = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start
turns = [(timed(list_10k), timed(list_50k), timed(busctl_10k)) for _ in range(runs)]
medians = [statistics.median(t[i] for t in turns) for i in range(3)]
print(f"in turns, {runs} rounds: list 10k {medians[0] * 1000:.0f} ms, list 50k "
      f"{medians[1] * 1000:.0f} ms, busctl 10k {medians[2] * 1000:.0f} ms (medians)")
print(f"in turns: scaling 50k/10k {statistics.median(t[1] / t[0] for t in turns):.2f}, "
      f"tool/busctl at 10k {statistics.median(t[0] / t[2] for t in turns):.2f} "
      "(medians of the ratios of each round)")
PY
