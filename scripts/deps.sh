#!/usr/bin/env bash
# Installs what building, running and testing the player needs on Debian 12.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins
  libgl-dev libegl-dev libxkbcommon-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  librubberband-dev
  libmd4c-dev rapidjson-dev
  ffmpeg
  xvfb xauth libgl1-mesa-dri mesa-utils xdotool
  pulseaudio pulseaudio-utils dbus dbus-x11
  fonts-dejavu-core
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
