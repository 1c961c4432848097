#!/usr/bin/env bash
# `zarn-driver package` of a driver with a 50 MB executable against the bare cp -p + dpkg-deb
# of the same tree. The build is a fake cargo reporting the prebuilt executable, so only the
# package command's own work and dpkg-deb's are timed.
# dpkg-deb's compression costs both sides the same and would hide the tool's own share: it is
# off unless DPKG_DEB_COMPRESSOR_TYPE says otherwise (e.g. xz, dpkg-deb's default).
# usage: bench/package_overhead.sh [BUILD_DIR]   (default build-bench; needs zarn-driver built)
# OUT_ROOT=DIR puts both commands' output folders under DIR instead of beside the staging
# directories, e.g. on disk while TMPDIR is on tmpfs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
[[ $build == /* ]] || build=$root/$build
tool=$build/zarn-driver
# On tmpfs when there is one, so that disk write-back does not add its noise to both sides.
work=$(mktemp -d -p "$([[ -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
out_root=$(mktemp -d -p "${OUT_ROOT:-$work}")
trap 'rm -rf "$work" "$out_root"' EXIT
mkdir -p "$work/proj" "$work/bin" "$work/tmp" "$out_root/out" "$out_root/bare-out"
ln -s "$root/bench/fake-cargo" "$work/bin/cargo"
head -c 50000000 /dev/urandom >"$work/foo"
chmod 0755 "$work/foo"
printf 'schema = 1\n\n[driver]\nname = "foo"\nversion = "1.0"\nclass = "input"\n\n[[match]]\nvirtual = true\n' \
  >"$work/proj/zarn-driver.toml"
printf '{"reason":"compiler-artifact","target":{"name":"foo"},"executable":"%s"}\n' "$work/foo" \
  >"$work/stream"
export FAKE_CARGO_STREAM=$work/stream TMPDIR=$work/tmp
export DPKG_DEB_COMPRESSOR_TYPE=${DPKG_DEB_COMPRESSOR_TYPE:-none}
runs=${RUNS:-20}

# The same tree as the tool stages it, for the bare commands to copy: taken from one real run.
PATH=$work/bin:$PATH "$tool" package "$work/proj" -o "$out_root/out" >/dev/null
mkdir -p "$work/ref/usr/lib/zarn/drivers/foo"
dpkg-deb -e "$out_root"/out/*.deb "$work/ref/DEBIAN"
cp -p "$work/proj/zarn-driver.toml" "$work/ref/usr/lib/zarn/drivers/foo/"
arch=$(dpkg --print-architecture)

tool_cmd="PATH=$work/bin:\$PATH $tool package $work/proj -o $out_root/out"
bare_cmd="rm -rf $work/tmp/bare && cp -rp $work/ref $work/tmp/bare && cp -p $work/foo $work/tmp/bare/usr/lib/zarn/drivers/foo/foo && dpkg-deb --root-owner-group --build $work/tmp/bare $out_root/bare-out/zarn-driver-foo_1.0_$arch.deb && rm -rf $work/tmp/bare"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n "zarn-driver package" "$tool_cmd" -n "cp -p + dpkg-deb" "$bare_cmd"
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
for stat in ("median", "mean"):
    tool, bare = r[0][stat], r[1][stat]
    print(f"hyperfine {stat}s: package {tool:.3f} s, bare {bare:.3f} s: "
          f"overhead {100 * (tool / bare - 1):+.1f}%")
PY

# hyperfine runs one command's runs, then the other's: on a shared machine the load drifts in
# between. Here the two alternate, and each pair gives one ratio.
python3 - "$tool_cmd" "$bare_cmd" "$runs" <<'PY'
import statistics, subprocess, sys, time
tool_cmd, bare_cmd, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
pairs = [(timed(tool_cmd), timed(bare_cmd)) for _ in range(runs)]
tool = statistics.median(p[0] for p in pairs)
bare = statistics.median(p[1] for p in pairs)
ratio = statistics.median(p[0] / p[1] for p in pairs)
print(f"alternating, {runs} pairs: package {tool:.3f} s, bare {bare:.3f} s (medians); "
      f"median ratio {ratio:.3f}: overhead {100 * (ratio - 1):+.1f}%")
PY
