#!/usr/bin/env bash
# qbscript reading a 6,000,000 bit/s stream (600,000 bytes a second) on a pty, pressing
# "&Read Data" with Len 1048576 again as soon as the last read has ended, until SECONDS of
# stream have been read; each byte is one "DataN: 0xHH" pane line (printed to /dev/null).
# Prints one line:
#   qbscript_stream seconds=S lines=N rss_start_mb=.. rss_mb=.. rss_peak_mb=.. run_s=..
# rss_mb is the resident set once the last read has ended, rss_peak_mb the largest it was until
# then;
# run_s the time the reads took (they wait for the stream: about SECONDS when qbscript keeps up).
#   bench/pane_stream_qbscript.sh [BUILD_DIR] [SECONDS]   (default build/release, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$(realpath "${1:-build/release}")/bin"
SECONDS_OF_STREAM="${2:-60}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/qb-stream-XXXXXX")"
feeder=""
trap '[ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$SCRATCH"' EXIT

# The far end: a pty whose master side sends the stream at its rate.
python3 - "$SCRATCH/pty" <<'PY' &
import os, pty, sys, time, tty
master, slave = pty.openpty()
tty.setraw(slave)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
chunk = bytes((i * 131 + 7) & 0xFF for i in range(6000))  # 1/100 s of the stream
start = time.monotonic()
sent = 0
while True:
    due = (time.monotonic() - start) * 600000
    while sent + len(chunk) <= due:
        try:
            os.write(master, chunk)
        except OSError:
            sys.exit(0)
        sent += len(chunk)
    time.sleep(0.01)
PY
feeder=$!
for _ in $(seq 100); do [ -e "$SCRATCH/pty" ] && break; sleep 0.05; done
PTY="$(cat "$SCRATCH/pty")"

mkdir -p "$SCRATCH/config/qb7140" "$SCRATCH/state"
printf '[devices]\nCOM9 = %s\n' "$PTY" >"$SCRATCH/config/qb7140/devices.ini"
PRESSES=$(((SECONDS_OF_STREAM * 600000 + 1048575) / 1048576))
{
  echo "start test"
  echo "select 1005 COM9"
  echo "click 1003"
  echo "set 1015 1048576"
  for _ in $(seq "$PRESSES"); do echo "click 1014"; done
  echo "wait 3000"
} >"$SCRATCH/stream.qbs"

# The Result pane's lines are dropped; the "READ N bytes" lines say how many there were.
HOME="$SCRATCH" XDG_CONFIG_HOME="$SCRATCH/config" XDG_STATE_HOME="$SCRATCH/state" \
  "$BIN/qbscript" "$SCRATCH/stream.qbs" 2>"$SCRATCH/err" \
  > >(grep --line-buffered -v '^1002| ' >"$SCRATCH/out") &
pid=$!
rss() { awk -v f="$1:" '$1==f {print $2/1024}' "/proc/$pid/status" 2>/dev/null || true; }
start=$(date +%s.%N)
rss_start=""
rss_end=""
hwm=""
# Output is flushed after every command: the last press's "READ ..." line marks the end of the
# reads, and the closing wait holds the resident set as they left it.
while kill -0 "$pid" 2>/dev/null; do
  [ -z "$rss_start" ] && rss_start=$(rss VmRSS)
  if [ "$(grep -c '^1001| READ ' "$SCRATCH/out" || true)" -ge "$PRESSES" ]; then
    end=$(date +%s.%N)
    sleep 0.5
    rss_end=$(rss VmRSS)
    hwm=$(rss VmHWM)
    break
  fi
  sleep 0.5
done
wait "$pid" || true
lines=$(awk '/^1001\| READ [0-9]+ bytes/ {n += $3} END {print n + 0}' "$SCRATCH/out")
[ -n "$rss_end" ] || {
  echo "pane_stream_qbscript: the reads did not end; see $SCRATCH/err" >&2
  cat "$SCRATCH/err" >&2
  exit 1
}
awk -v s="$SECONDS_OF_STREAM" -v n="${lines:-0}" -v a="${rss_start:-0}" -v r="$rss_end" \
  -v p="$hwm" -v t0="$start" -v t1="$end" 'BEGIN {
    printf "qbscript_stream seconds=%d lines=%d rss_start_mb=%.1f rss_mb=%.1f rss_peak_mb=%.1f run_s=%.1f\n",
      s, n, a, r, p, t1 - t0 }'
