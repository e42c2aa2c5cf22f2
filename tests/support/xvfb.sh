#!/usr/bin/env bash
# xvfb.sh start|stop ENV_DIR: one X server (Mesa llvmpipe) for the tests that
# need a real display; its display number goes to ENV_DIR/display.
set -eu
cmd=$1; envdir=$2
mkdir -p "$envdir"
case $cmd in
start)
  if [ -f "$envdir/xvfb.pid" ] && kill -0 "$(cat "$envdir/xvfb.pid")" 2>/dev/null; then
    exit 0
  fi
  rm -f "$envdir/display"
  exec 3>"$envdir/display"
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp -noreset \
    >"$envdir/xvfb.log" 2>&1 </dev/null &
  echo $! >"$envdir/xvfb.pid"
  exec 3>&-
  for _ in $(seq 1 200); do
    if [ -s "$envdir/display" ]; then
      d=$(tr -dc '0-9' <"$envdir/display")
      echo "$d" >"$envdir/display"
      [ -S "/tmp/.X11-unix/X$d" ] && { echo "Xvfb on :$d"; exit 0; }
    fi
    sleep 0.05
  done
  echo "Xvfb did not start:"; cat "$envdir/xvfb.log"; exit 1
  ;;
stop)
  if [ -f "$envdir/xvfb.pid" ]; then
    kill "$(cat "$envdir/xvfb.pid")" 2>/dev/null || true
    rm -f "$envdir/xvfb.pid"
  fi
  ;;
esac
