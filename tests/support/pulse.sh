#!/usr/bin/env bash
# pulse.sh start|stop|restart ENV_DIR: a private PulseAudio daemon whose
# default sink is a null sink ("lmv_sink"); tests play to it and record its
# monitor. The socket is ENV_DIR/pulse/native. restart kills the daemon (as
# a sound server crashes) and starts a new one; stop waits until the daemon
# is gone.
set -eu
cmd=$1; envdir=$2
dir="$envdir/pulse"
mkdir -p "$dir/runtime" "$dir/state"
chmod 700 "$dir/runtime"
export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
export PULSE_SERVER="unix:$dir/native"
export HOME="$dir"
stop_daemon() { # [SIGNAL]
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill -"${1:-TERM}" "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    rm -f "$dir/pid"
  fi
}

case $cmd in
restart)
  # Ended at once, as a crashed server is, so the new one is up soon.
  stop_daemon KILL
  exec bash "$0" start "$envdir"
  ;;
start)
  if pactl info >/dev/null 2>&1; then exit 0; fi
  rm -f "$dir/native"
  setsid pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=file:"$dir/pulse.log" \
    --load="module-null-sink sink_name=lmv_sink rate=48000 channels=2" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    >/dev/null 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 1 200); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink lmv_sink
      echo "PulseAudio null sink ready"; exit 0
    fi
    sleep 0.05
  done
  echo "PulseAudio did not start:"; cat "$dir/pulse.log" 2>/dev/null; exit 1
  ;;
stop)
  stop_daemon
  ;;
esac
