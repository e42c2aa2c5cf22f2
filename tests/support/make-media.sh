#!/usr/bin/env bash
# make-media.sh OUT_DIR: generates the small media files the tests decode,
# with the real ffmpeg program, once per build (re-made when this script
# changes). Nothing binary is kept in the repository.
#
# Add a file by adding one line to the table below: name, then the ffmpeg
# arguments that make it (inputs and outputs options; the output path is
# appended). Image sequences use a "%04d" pattern in the name.
# Every input is deterministic (noise sources have a fixed seed), so each run
# of the tests decodes the same bytes.
set -eu
out=$1
ffmpeg=${LMV_TEST_FFMPEG:-ffmpeg}
mkdir -p "$out"
stamp="$out/.stamp"
want=$(md5sum "$0" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "test media up to date in $out"; exit 0
fi
rm -rf "${out:?}"/*

V="-f lavfi -i testsrc2=size=320x240:rate=24"
A="-f lavfi -i sine=frequency=440:sample_rate=48000"
X264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p"

table() {
cat <<'T'
h264_gop24.mp4|$V -t 4 $X264 -g 24 -bf 2 -an
h264_gop250.mp4|-f lavfi -i testsrc2=size=320x240:rate=25 -t 12 $X264 -g 250 -keyint_min 250 -sc_threshold 0 -bf 3 -an
h264_odd_444.mkv|-f lavfi -i testsrc2=size=321x241:rate=24 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv444p -g 12 -bf 2 -an
ffv1_odd_420.mkv|-f lavfi -i testsrc2=size=321x241:rate=24 -t 1 -c:v ffv1 -pix_fmt yuv420p -an
prores10.mov|-f lavfi -i testsrc2=size=320x240:rate=24 -t 1 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -an
prores_3s.mov|$V -t 3 -c:v prores_ks -profile:v 0 -pix_fmt yuv422p10le -an
h264_2997.mp4|-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -t 2 $X264 -g 15 -bf 2 -an
h264_23976.mkv|-f lavfi -i testsrc2=size=320x240:rate=24000/1001 -t 2 $X264 -g 12 -an
av_h264_aac.mp4|$V -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 $X264 -g 24 -bf 2 -c:a aac -ac 2 -shortest
aac_cut_editlist.mp4|-ss 2.3 -i $out/av_h264_aac.mp4 -c copy
two_audio.mkv|$V -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=880:sample_rate=44100 -t 2 -map 0:v -map 1:a -map 2:a $X264 -g 24 -c:a:0 aac -c:a:1 pcm_s16le -metadata:s:a:0 language=eng -metadata:s:a:0 title=English -metadata:s:a:1 language=fra -metadata:s:a:1 title=French -shortest
tone_48k_stereo.wav|$A -t 3 -ac 2 -c:a pcm_f32le
tone_44k_mono.wav|-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -ac 1 -c:a pcm_s16le
seq/img.%04d.png|$V -frames:v 24 -start_number 1
h264_sd_untagged.mp4|-f lavfi -i testsrc2=size=720x576:rate=25 -t 0.4 $X264 -an
h264_sd_bt709.mp4|-f lavfi -i testsrc2=size=720x576:rate=25 -t 0.4 $X264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv -an
h264_hd_untagged.mp4|-f lavfi -i testsrc2=size=1280x720:rate=25 -t 0.4 $X264 -an
h264_bt2020_pq.mkv|-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 $X264 -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv -an
h264_bt2020_hlg.mkv|-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 $X264 -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -an
h264_sar_64_45.mp4|-f lavfi -i testsrc2=size=720x576:rate=25 -t 0.4 -vf setsar=64/45 $X264 -an
png_rgb_317.mov|-f lavfi -i testsrc2=size=317x240:rate=24 -t 0.25 -c:v png -pix_fmt rgb24 -an
two_audio_untitled.mka|-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=44100 -t 1 -map 0 -map 1 -c:a pcm_s16le -metadata:s:a:0 language=qaa
tone_aac.m4a|$A -t 2 -c:a aac -ac 2
noise_mp3_48k.mp3|-f lavfi -i anoisesrc=d=3:c=pink:r=48000:a=0.3:seed=2 -ac 2 -c:a libmp3lame -b:a 96k
tone_aac_44k.m4a|-f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -c:a aac -ac 2
seqgap/img.%04d.png|$V -frames:v 5 -start_number 1
seqgap/img.%04d.png|$V -frames:v 5 -start_number 8
seqexr/img.%04d.exr|$V -frames:v 3 -start_number 1 -c:v exr -pix_fmt gbrpf32le
av_audio_ends_early.mp4|$V -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -t 4 $X264 -g 24 -c:a aac -ac 2
h264_late_start.mkv|$V -t 2 $X264 -g 12 -bf 2 -an -output_ts_offset 0.5
png_rgba_odd.mov|-f lavfi -i testsrc=size=161x121:rate=24 -t 0.25 -vf format=rgba -c:v png -pix_fmt rgba -an
ffv1_321x241_420.mkv|-f lavfi -i testsrc=size=321x241:rate=24 -t 0.5 -c:v ffv1 -pix_fmt yuv420p -an
h264_321x241_444.mkv|-f lavfi -i testsrc=size=321x241:rate=24 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv444p -g 12 -bf 2 -an
png_rgb_317x239.mov|-f lavfi -i testsrc=size=317x239:rate=24 -t 0.25 -c:v png -pix_fmt rgb24 -an
h264_720p_gop24.mp4|-f lavfi -i testsrc2=size=1280x720:rate=24 -t 12 $X264 -g 24 -bf 2 -an
h264_gop24.ts|$V -t 4 $X264 -g 24 -bf 2 -an -f mpegts
mpeg2_gop12.mpg|$V -t 4 -c:v mpeg2video -q:v 4 -g 12 -bf 2 -an -f mpeg
mp2_tone.ts|$A -t 3 -ac 2 -c:a mp2 -b:a 192k -f mpegts
ac3_tone.mpg|$A -t 3 -ac 2 -c:a ac3 -f mpeg
lpcm_tone.mpg|$A -t 3 -ac 2 -c:a pcm_dvd -f vob
vorbis_44k.webm|-f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -ac 2 -c:a libvorbis
wmav2_tone.wmv|$V -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -ac 2 -c:v wmv2 -c:a wmav2
opus_from_22k.mkv|-f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 -ac 2 -c:a libopus -cluster_time_limit 500
vorbis_44k.mp4|-f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -ac 2 -c:a libvorbis
ac3_51.mpg|$A -t 3 -ac 6 -c:a ac3 -f vob
mpeg2_mp2.m2ts|$V -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -ac 2 -c:v mpeg2video -c:a mp2 -f mpegts
av_h264_aac.ts|$V -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 $X264 -g 24 -bf 2 -c:a aac -ac 2 -shortest -f mpegts
h264_keys_0_5_31_90.mp4|$V -t 4 $X264 -g 1000 -keyint_min 1000 -sc_threshold 0 -bf 2 -force_key_frames 'expr:eq(n,0)+eq(n,5)+eq(n,31)+eq(n,90)' -an
h264_open_gop48.ts|-f lavfi -i testsrc2=size=320x240:rate=25 -t 6 $X264 -g 48 -keyint_min 48 -sc_threshold 0 -bf 3 -x264-params open-gop=1 -an -f mpegts
h264_open_gop48.mp4|-f lavfi -i testsrc2=size=320x240:rate=25 -t 6 $X264 -g 48 -keyint_min 48 -sc_threshold 0 -bf 3 -x264-params open-gop=1 -an
h264_yuvj420p.mp4|-f lavfi -i testsrc=size=320x240:rate=24 -t 0.25 -vf scale=out_range=full -c:v libx264 -preset ultrafast -pix_fmt yuvj420p -an
ffv1_pc_range.mkv|-f lavfi -i testsrc=size=320x240:rate=24 -t 0.25 -vf scale=out_range=full,format=yuv420p -c:v ffv1 -color_range pc -an
h264_rotated90.mp4|-i $out/h264_sd_untagged.mp4 -c copy -metadata:s:v:0 rotate=90
T
}

while IFS='|' read -r name args; do
  [ -n "$name" ] || continue
  mkdir -p "$out/$(dirname "$name")"
  eval "set -- $args"
  "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@" "$out/$name"
done < <(table)

# A file whose picture size changes mid-stream: two H.264 streams of
# different sizes joined at the bitstream level.
"$ffmpeg" -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=24 -t 1 $X264 -g 12 -bf 0 -bsf:v h264_mp4toannexb -f h264 "$out/part_a.h264"
"$ffmpeg" -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=24 -t 1 $X264 -g 12 -bf 0 -bsf:v h264_mp4toannexb -f h264 "$out/part_b.h264"
cat "$out/part_a.h264" "$out/part_b.h264" >"$out/size_change.h264"
rm -f "$out/part_a.h264" "$out/part_b.h264"

# A movie shown turned by 90 degrees: the display matrix is set on a stream
# copy (an encode would not keep it).
"$ffmpeg" -nostdin -hide_banner -loglevel error -y $V -t 0.5 $X264 -an "$out/rot0.mp4"
"$ffmpeg" -nostdin -hide_banner -loglevel error -y -i "$out/rot0.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/rot90.mp4"
rm -f "$out/rot0.mp4"

# Damaged files: the first half of a movie, and bytes that are no media.
head -c 20000 "$out/h264_gop24.mp4" >"$out/truncated.mp4"
yes "this is not a movie" | head -c 65536 >"$out/garbage.mp4"

echo "$want" >"$stamp"
echo "test media generated in $out"
