#!/usr/bin/env bash
# run-test.sh ENV_DIR NEEDS PROGRAM [ARGS...]
# Runs one test program in a sandbox: its own temporary HOME (so Documents,
# settings and bindings files never touch the user's), the offscreen Qt
# platform unless the test needs a display, and the shared fixtures it asks
# for (NEEDS: comma-separated display,audio,media,ffmpeg or "none").
set -u
envdir=$1; needs=$2; shift 2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lmv-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No session bus of the user's: tests that need one start their own.
unset DBUS_SESSION_BUS_ADDRESS

has() { [[ ",$needs," == *",$1,"* ]]; }

if has display; then
  # LMV_TEST_DISPLAY: an X server of the caller's own (repeat.sh's lanes).
  DISPLAY=":${LMV_TEST_DISPLAY:-$(cat "$envdir/display")}"; export DISPLAY
  export QT_QPA_PLATFORM=xcb
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
else
  unset DISPLAY WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=offscreen
fi
if has audio; then
  export PULSE_SERVER="unix:$envdir/pulse/native"
  export LMV_TEST_PULSE_MONITOR="lmv_sink.monitor"
else
  # Point at nothing, so a test never plays through a real server by accident.
  export PULSE_SERVER="unix:$tmp/no-pulse-server"
fi
export LMV_TEST_MEDIA="$envdir/media"
export LMV_TEST_FFMPEG="${LMV_TEST_FFMPEG:-$(command -v ffmpeg || echo ffmpeg)}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.qpa.*=false}"
cd "$tmp" || exit 1
"$@"
