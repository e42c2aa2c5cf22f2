#!/usr/bin/env bash
# make-bench-media.sh [OUT_DIR]: makes the benchmark's movies with ffmpeg
# (default /tmp/lmv-bench-media; never inside the repository):
#   h264_1080p_gop24.mp4   1920x1080 25 fps H.264, GOP 24, 3 B-frames, 20 s
#   h264_1080p_gop250.mp4  the same with GOP 250 (closed, no scene cuts)
#   prores_4k_10bit.mov    3840x2160 24 fps ProRes 422 HQ, yuv422p10le, 4 s
# Moving test pattern with temporal noise, so the codecs have real work.
set -eu
out=${1:-/tmp/lmv-bench-media}
ffmpeg=${LMV_BENCH_FFMPEG:-ffmpeg}
mkdir -p "$out"

make() { # name, then ffmpeg arguments
  local name=$1; shift
  [ -s "$out/$name" ] && { echo "have $out/$name"; return; }
  "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@" "$out/$name.part.${name##*.}"
  mv "$out/$name.part.${name##*.}" "$out/$name"
  echo "made $out/$name"
}

HD="-f lavfi -i testsrc2=size=1920x1080:rate=25,noise=alls=10:allf=t -t 20"
X264="-c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p -bf 3 -an"
make h264_1080p_gop24.mp4 $HD $X264 -g 24 -keyint_min 24
make h264_1080p_gop250.mp4 $HD $X264 -g 250 -keyint_min 250 -sc_threshold 0
make prores_4k_10bit.mov -f lavfi -i testsrc2=size=3840x2160:rate=24,noise=alls=10:allf=t -t 4 \
  -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -an

# For "lumivane-bench import OUT_DIR/import": 200 short movies (about 2 s of
# H.264 with AAC, 320x240) and a few PNG sequences.
mkdir -p "$out/import"
for i in $(seq -w 1 200); do
  make "import/movie_$i.mp4" -f lavfi -i "testsrc2=size=320x240:rate=24" \
    -f lavfi -i "sine=frequency=$((200 + 10#$i * 3)):sample_rate=48000" -t 2 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest
done
for s in 1 2 3; do
  if [ ! -s "$out/import/seq$s/img.0024.png" ]; then
    mkdir -p "$out/import/seq$s"
    "$ffmpeg" -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=24 \
      -frames:v 24 -start_number 1 "$out/import/seq$s/img.%04d.png"
    echo "made $out/import/seq$s"
  fi
done
