#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `tarn analyse` against ffmpeg's EBU R 128 meter (with true peak) on the same 5-minute
# 48 kHz stereo programme, both pinned to one core, as a 32-bit float WAV, a 16-bit WAV, a 24-bit
# FLAC, an MP3 at 320 kbit/s and an AAC at 256 kbit/s (each tool decoding the same file). ffmpeg
# and hyperfine are for this comparison only; the script installs them if missing. Then the peak
# memory of an hour against five minutes, eight files with -j 1 and -j 2, and each codec of the
# round trip (`--codec`) against ffmpeg encoding the same file with the same encoder and bit rate,
# one core each. Prints the ratios. Build first (scripts/demo.sh).
# Usage: benchmarks/analyser-vs-ffmpeg.sh [RESULT.md]
set -euo pipefail
cd "$(dirname "$0")/.."
result=${1:-build/analyser-vs-ffmpeg.md}

for tool in ffmpeg hyperfine; do
    command -v "$tool" >/dev/null || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ffmpeg hyperfine; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Five minutes of a moving, noisy, two-voice programme, different in each channel.
ffmpeg -nostdin -loglevel error -f lavfi -i \
  "aevalsrc=0.3*sin(2*PI*55*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.2*sin(2*PI*440*t+2*sin(2*PI*3*t))+0.04*(random(0)-0.5)|0.3*sin(2*PI*55*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.2*sin(2*PI*660*t+2*sin(2*PI*2*t))+0.04*(random(1)-0.5):s=48000:d=300" \
  -c:a pcm_f32le "$work/programme.wav"
ffmpeg -nostdin -loglevel error -i "$work/programme.wav" -c:a pcm_s16le "$work/programme16.wav"
ffmpeg -nostdin -loglevel error -i "$work/programme.wav" -c:a flac -sample_fmt s32 -bits_per_raw_sample 24 "$work/programme.flac"
ffmpeg -nostdin -loglevel error -i "$work/programme.wav" -c:a libmp3lame -b:a 320k "$work/programme.mp3"
ffmpeg -nostdin -loglevel error -i "$work/programme.wav" -c:a aac -b:a 256k "$work/programme.m4a"

tarn=build/tools/tarn/tarn
meter() { echo "taskset -c 1 ffmpeg -nostdin -threads 1 -filter_threads 1 -nostats -i $1 -af ebur128=peak=true:framelog=verbose -f null -"; }
hyperfine --warmup 1 --runs 5 --export-markdown "$result" --export-json "$work/single.json" \
  -n "tarn analyse (WAV)" "taskset -c 1 $tarn analyse $work/programme.wav" \
  -n "tarn analyse --no-reference (WAV)" "taskset -c 1 $tarn analyse --no-reference $work/programme.wav" \
  -n "ffmpeg ebur128 peak=true (WAV)" "$(meter "$work/programme.wav")" \
  -n "tarn analyse (16-bit WAV)" "taskset -c 1 $tarn analyse $work/programme16.wav" \
  -n "ffmpeg ebur128 peak=true (16-bit WAV)" "$(meter "$work/programme16.wav")" \
  -n "tarn analyse (FLAC)" "taskset -c 1 $tarn analyse $work/programme.flac" \
  -n "ffmpeg ebur128 peak=true (FLAC)" "$(meter "$work/programme.flac")" \
  -n "tarn analyse (MP3)" "taskset -c 1 $tarn analyse $work/programme.mp3" \
  -n "ffmpeg ebur128 peak=true (MP3)" "$(meter "$work/programme.mp3")" \
  -n "tarn analyse (AAC)" "taskset -c 1 $tarn analyse $work/programme.m4a" \
  -n "ffmpeg ebur128 peak=true (AAC)" "$(meter "$work/programme.m4a")"

# Peak memory of an hour of FLAC against five minutes of it, everything on.
ffmpeg -nostdin -loglevel error -stream_loop 11 -i "$work/programme.wav" -c:a flac -sample_fmt s32 -bits_per_raw_sample 24 "$work/hour.flac"
memory() { /usr/bin/time -f %M "$tarn" analyse -q "$1" 2>&1 >/dev/null | tail -1; }
five=$(memory "$work/programme.flac")
hour=$(memory "$work/hour.flac")
rm "$work/hour.flac"

# Eight files, one job against two (every core of this machine).
for i in 1 2 3 4 5 6 7 8; do ln -s programme.wav "$work/track$i.wav"; done
hyperfine --warmup 1 --runs 3 --export-markdown "$result.jobs" --export-json "$work/jobs.json" \
  -n "tarn analyse -j 1 (8 files)" "$tarn analyse -j 1 $work/track?.wav" \
  -n "tarn analyse -j 2 (8 files)" "$tarn analyse -j 2 $work/track?.wav"
cat "$result.jobs" >>"$result"
rm "$result.jobs"

# The codec round trip: the analysis alone, then with one codec, against ffmpeg's encode alone.
codec_runs=(-n "tarn analyse --no-reference" "taskset -c 1 $tarn analyse -q --no-reference $work/programme.wav")
for codec in aac:256k:aac vorbis:320k:libvorbis opus:160k:libopus mp3:320k:libmp3lame; do
    IFS=: read -r name rate encoder <<<"$codec"
    codec_runs+=(-n "tarn analyse --no-reference --codec $name:$rate" "taskset -c 1 $tarn analyse -q --no-reference --codec $name:$rate $work/programme.wav")
    codec_runs+=(-n "ffmpeg -c:a $encoder -b:a $rate" "taskset -c 1 ffmpeg -nostdin -threads 1 -nostats -loglevel error -i $work/programme.wav -c:a $encoder -b:a $rate -f null -")
done
hyperfine --warmup 1 --runs 3 --export-markdown "$result.codecs" --export-json "$work/codecs.json" "${codec_runs[@]}"
cat "$result.codecs" >>"$result"
rm "$result.codecs"

python3 - "$work/single.json" "$work/jobs.json" "$five" "$hour" "$work/codecs.json" <<'PY' | tee -a "$result"
import json, sys
results = json.load(open(sys.argv[1]))["results"]
single = {r["command"]: r["mean"] for r in results}
cpu = {r["command"]: r["user"] + r["system"] for r in results}   # steadier than the wall clock on a busy machine
jobs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
print()
for kind in ("WAV", "16-bit WAV", "FLAC", "MP3", "AAC"):
    tarn, ffmpeg = f"tarn analyse ({kind})", f"ffmpeg ebur128 peak=true ({kind})"
    print(f"{kind}: tarn analyse (everything on) is {single[ffmpeg] / single[tarn]:.2f}x faster than ffmpeg's meter "
          f"({cpu[ffmpeg] / cpu[tarn]:.2f}x in CPU time)")
print(f"WAV --no-reference: {single['ffmpeg ebur128 peak=true (WAV)'] / single['tarn analyse --no-reference (WAV)']:.2f}x")
five, hour = int(sys.argv[3]), int(sys.argv[4])
print(f"peak memory: five minutes {five / 1024:.1f} MB, an hour {hour / 1024:.1f} MB ({100 * (hour - five) / five:+.1f} %)")
print(f"-j 2 is {jobs['tarn analyse -j 1 (8 files)'] / jobs['tarn analyse -j 2 (8 files)']:.2f}x faster than -j 1 on 8 files")
codecs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[5]))["results"]}
bare = codecs["tarn analyse --no-reference"]
for name, rate, encoder in (("aac", "256k", "aac"), ("vorbis", "320k", "libvorbis"), ("opus", "160k", "libopus"), ("mp3", "320k", "libmp3lame")):
    check = codecs[f"tarn analyse --no-reference --codec {name}:{rate}"] - bare
    print(f"{name} {rate}: the check costs {check:.2f} s, {check / codecs[f'ffmpeg -c:a {encoder} -b:a {rate}']:.2f}x ffmpeg's encode")
PY
echo "written: $result"
