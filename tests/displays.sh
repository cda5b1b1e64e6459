#!/bin/bash
# Starts (or stops) one virtual display for each group of tests that share a Wine prefix. Wine draws all
# of a prefix's windows on the display its first process found, so two processes of one prefix on two
# displays fail with X errors, and two groups on one display would take each other's focus: one display
# per prefix, each found free by the X server itself (-displayfd), so parallel runs never pick the same.
#   displays.sh start DIR NAME...   writes DIR/NAME.num (the display number) and DIR/NAME.pid
#   displays.sh stop DIR            ends every display started into DIR
set -u
action="$1"; dir="$2"; shift 2
mkdir -p "$dir"
stop() {
  for pidfile in "$dir"/*.pid; do
    [ -f "$pidfile" ] || continue
    kill "$(cat "$pidfile")" 2>/dev/null
    rm -f "$pidfile" "${pidfile%.pid}.num"
  done
}
case "$action" in
  stop) stop; exit 0 ;;
  start) stop ;;
  *) echo "usage: displays.sh start|stop DIR NAME..."; exit 2 ;;
esac
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing"; exit 1; }
for name in "$@"; do
  : > "$dir/$name.num"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/$name.num" </dev/null >/dev/null 2>&1 &
  echo $! > "$dir/$name.pid"
done
for name in "$@"; do
  for _ in $(seq 1 300); do
    [ -s "$dir/$name.num" ] && break
    sleep 0.1
  done
  [ -s "$dir/$name.num" ] || { echo "FAIL: no virtual display for $name"; exit 1; }
  echo "display :$(tr -d '\n' < "$dir/$name.num") for $name"
done
