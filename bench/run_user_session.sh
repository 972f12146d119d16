#!/bin/sh
# Runs the user's session of bench/user_session.py N times (default 5) with --frame-times and
# prints, for each path, min / median / max of the worst frame of each time the path is met,
# over all runs, with the load of the machine before and after.
#
#   bench/run_user_session.sh [N] [POMELU]     (POMELU: default build/src/app/pomelu)
#   SESSION=bucket_session.py bench/run_user_session.sh [N] [POMELU]   (the paint bucket)
#   (bench/run_file_paths.sh runs the rarer file paths the same way, on a storage root made first)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-5}
pomelu=${2:-$here/../build/src/app/pomelu}
work=$(mktemp -d /tmp/pomelu-session.XXXXXX)
trap 'rm -rf "$work"' EXIT
# SESSION names another script writer of the same kind (bucket_session.py). One that needs a
# storage root made first (file_paths_session.py, with WITH_SETUP=1) writes a setup script, run
# once, and the measured script on that root; every run starts from a copy of it.
writer="$here/${SESSION:-user_session.py}"
if [ "${WITH_SETUP:-0}" = 1 ]; then
  python3 "$writer" setup "$work/setup.script"
  mkdir -p "$work/root"
  "$pomelu" --headless --screen 1080x2160 --root "$work/root" --script "$work/setup.script" \
    >"$work/setup.log" 2>&1 || { echo "setup failed:"; cat "$work/setup.log"; exit 1; }
  python3 "$writer" measure "$work/session.script" "$work/sections" "$work/root"
else
  python3 "$writer" "$work/session.script" "$work/sections"
fi
echo "load before: $(uptime)"
i=1
while [ "$i" -le "$runs" ]; do
  if [ "${WITH_SETUP:-0}" = 1 ]; then cp -a "$work/root" "$work/root$i"; else mkdir -p "$work/root$i"; fi
  "$pomelu" --headless --screen 1080x2160 --root "$work/root$i" \
    --script "$work/session.script" --frame-times "$work/times$i" >"$work/log$i" 2>&1 || {
    echo "run $i failed:"; cat "$work/log$i"; exit 1; }
  rm -rf "$work/root$i"
  i=$((i + 1))
done
echo "load after:  $(uptime)"
python3 - "$work/sections" "$runs" "$work"/times* <<'PY'
import statistics, sys
sections, runs, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
paths = {}
order = []
total = None
for line in open(sections):
    name, first, last = line.rstrip("\n").split("\t")
    if name == "total":
        total = int(last)
        continue
    if name not in paths:
        paths[name] = []
        order.append(name)
    paths[name].append((int(first), int(last)))
for f in files:
    ms = {}
    for line in open(f):
        n, t = line.split()
        ms[int(n)] = float(t)
    if len(ms) != total:
        sys.exit(f"{f}: {len(ms)} frames, the script makes {total}")
    for name in order:
        for first, last in paths[name]:
            worst = max(ms[n] for n in range(first, last + 1))
            paths.setdefault(name + "\0w", []).append(worst)
print(f"{runs} runs; worst frame of each time a path is met, ms")
print(f"{'path':48} {'n':>3} {'min':>7} {'median':>7} {'max':>7}")
for name in order:
    w = paths[name + "\0w"]
    print(f"{name:48} {len(w):3} {min(w):7.2f} {statistics.median(w):7.2f} {max(w):7.2f}")
PY
