#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the open window costs: the Standalone app under a virtual display with a window manager,
# fed a 48 kHz stereo programme by JACK (dummy driver) through ALSA's JACK plug-in, measured with
# `pidstat -u -t -p PID 1 30` (the whole process, per cent of one core) in each state: no input,
# LIVE, TRACK PASS, GUIDE, LIVE at 2x (the window size setting at 200 %), minimised.
# Usage: benchmarks/standalone-cpu.sh [SECONDS]      (Release build in ${TARN_BUILD_DIR:-build})
# With TARN_CPU_SHOTS=DIR, a picture of the window in each view goes to DIR (ImageMagick's import).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build_dir=${TARN_BUILD_DIR:-build}
app=$(pwd)/$build_dir/source/Tarn_artefacts/Release/Standalone/Tarn
for tool in jackd jack-play jack_lsp jack_connect xvfb-run openbox xdotool pidstat sox; do
    command -v "$tool" >/dev/null || { echo "needs $tool (jackd2 jack-tools xvfb openbox xdotool sysstat sox libasound2-plugins)"; exit 1; }
done
[ -x "$app" ] || { echo "build Tarn_Standalone first"; exit 1; }

work=$(mktemp -d)
cleanup() { [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# Music-like: pink noise with a slow tremolo and a bass line, around -14 LUFS, long enough for every state.
sox -n -r 48000 -c 2 -b 24 "$work/programme.wav" synth 400 pinknoise synth 400 sine mix 55 tremolo 3 40 gain -14

jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "jackd did not start"; cat "$work/jackd.log"; exit 1; }

cat >"$work/run.sh" <<'INNER'
set -uo pipefail
app=$1 work=$2 seconds=$3
export HOME=$work/home
mkdir -p "$HOME/.config"
# The default ALSA device is JACK; the app's input is not muted.
cat >"$HOME/.asoundrc" <<'A'
pcm.!default { type plug; slave.pcm "jackpcm" }
pcm.jackpcm { type jack; playback_ports { 0 system:playback_1 1 system:playback_2 } capture_ports { } }
A
cat >"$HOME/.config/Tarn.settings" <<'S'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="shouldMuteInput" val="0"/></PROPERTIES>
S
openbox >/dev/null 2>&1 &
sleep 1
"$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 100); do window=$(xdotool search --name '^Tarn$' 2>/dev/null | head -1); [ -n "$window" ] && break; sleep 0.2; done
[ -n "${window:-}" ] || { echo "no window"; exit 1; }
sleep 2

# The editor fills the bottom of the window (a 1 px frame around it), `shown` px high; its view
# switch is at (32, 120, 280, 32), the settings gear at (610, 40, 26, 26).
shown=786
clickAt() { eval "$(xdotool getwindowgeometry --shell "$window")"; xdotool mousemove --window "$window" $((1 + $1)) $((HEIGHT - 1 - shown + $2)) click 1; sleep 1; }
view() { clickAt $((32 + $1 * 93 + 46)) 136; shown=$2; }
measure() {
    sleep 2
    # Average lines: UID TGID TID %usr %system %guest %wait %CPU CPU Command
    pidstat -u -t -p "$pid" 1 "$seconds" >"$work/pidstat.txt"
    total=$(awk -v pid="$pid" '$1 == "Average:" && $3 == pid && $4 == "-" { print $9 }' "$work/pidstat.txt")
    busiest=$(awk '$1 == "Average:" && $4 != "-" { name = $11; for (i = 12; i <= NF; ++i) name = name " " $i; sub (/^\|__/, "", name); print $9 " % " name }' "$work/pidstat.txt" | sort -rn | head -3 | paste -sd ';' | sed 's/;/; /g')
    printf '| %s | %s %% | %s |\n' "$1" "$total" "$busiest"
}

measure "LIVE, no input"
jack-play "$work/programme.wav" >"$work/play.log" 2>&1 &
for _ in $(seq 50); do player=$(jack_lsp 2>/dev/null | sed -n 's/^\(jack-play[^:]*\):out_2$/\1/p'); [ -n "$player" ] && break; sleep 0.1; done
capture=$(jack_lsp | sed -n 's/^\(Tarn\.C[^:]*\):in_000$/\1/p')
jack_connect "$player:out_1" "$capture:in_000" && jack_connect "$player:out_2" "$capture:in_001"
measure "LIVE, music"
shot() { [ -n "${TARN_CPU_SHOTS:-}" ] && import -window "$window" "$TARN_CPU_SHOTS/$1.png" 2>/dev/null; true; }
shot live
view 1 694; shot track-pass; measure "TRACK PASS, music"
view 2 640; shot guide; measure "GUIDE, music"
view 0 786
# The settings menu (the gear at (610, 40, 26, 26)), seven items down to "200 %", by keyboard.
clickAt 623 53
for _ in 1 2 3 4 5 6 7; do xdotool key Down; done; xdotool key Return; sleep 2
shot live-200; measure "LIVE, music, window size 200 %"
xdotool windowminimize "$window"; measure "minimised, music"
kill -INT $pid; wait $pid
INNER

echo "| state | whole process | busiest threads |"
echo "|---|---|---|"
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/run.sh" "$app" "$work" "$seconds"
