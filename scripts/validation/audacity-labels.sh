#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tarn's Audacity labels in a real Audacity (Debian's, 3.2): `tarn analyse --markers labels.txt`
# on a generated test signal with clips and inter-sample overs, then Audacity under a virtual
# display imports the file as a user does (File > Import > Labels through its scripting pipe, the
# path typed into the file dialog with xdotool) and gives its labels back through the pipe; every
# label of the file must be there with its name, its start and its end (within 1e-5 s), and no
# other. Every step has a time limit: the whole check ends within about 70 s whatever Audacity
# does (see docs/validation.md, Audacity).
# Usage: scripts/validation/audacity-labels.sh [--corrupt]
#   Uses the Release build in ${TARN_BUILD_DIR:-build}, building tarn there if needed;
#   TARN_NO_BUILD=1 uses the tarn already built there. --corrupt gives Audacity a copy of the file
#   with one label moved by 20 microseconds: the check must then fail. TARN_KEEP=1 keeps the scratch
#   folder (logs, the label file, Audacity's answer, a screen dump after a failed import).
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/validation/lib.sh

corrupt=0
[ "${1:-}" = --corrupt ] && corrupt=1
build_dir=${TARN_BUILD_DIR:-build}
helper=$(pwd)/scripts/validation/audacity_labels.py

ensure_packages audacity xvfb xauth x11-apps x11-utils xdotool xclip openbox procps python3 || finish audacity-labels 1 "packages"
if [ "${TARN_NO_BUILD:-0}" != 1 ]; then
    [ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build_dir" --parallel "${TARN_JOBS:-2}" --target tarn >/dev/null || finish audacity-labels 1 "build"
fi
tarn=$(pwd)/$build_dir/tools/tarn/tarn
[ -x "$tarn" ] || finish audacity-labels 1 "no tarn in $build_dir"

work=$(mktemp -d)
trap '[ "${TARN_KEEP:-0}" = 1 ] && echo "kept $work" || rm -rf "$work"' EXIT

python3 "$helper" signal "$work/signal.wav" || finish audacity-labels 1 "test signal"
"$tarn" analyse --markers "$work/labels.txt" "$work/signal.wav" >"$work/report.txt" || finish audacity-labels 1 "tarn analyse"
# The file Audacity imports: Tarn's, or with --corrupt a copy with the third label's start moved
# (as if Audacity had misread it), checked against Tarn's all the same.
imported=$work/labels.txt
if [ $corrupt = 1 ]; then
    imported=$work/moved.txt
    awk -F'\t' -v OFS='\t' 'NR == 3 { $1 = sprintf("%.6f", $1 + 0.00002) } 1' "$work/labels.txt" >"$imported"
fi

# Audacity's settings in a fresh home: no splash screen, no update check, its temporary projects
# in the scratch folder, and the scripting module off (audacity-0.cfg) or on (audacity-1.cfg).
# Audacity loads a module only when its path and its file's modification time (UTC) match the
# settings.
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || finish audacity-labels 1 "no $module"
mkdir -p "$work/home/.config/audacity" "$work/projects"
# Settings without a version are taken as an older Audacity's, whose [GUI] keys are dropped (and
# the splash screen shows): the version given is the installed one.
IFS=. read -r major minor micro < <(dpkg-query -W -f='${Version}' audacity | sed 's/[^0-9.].*//')
for status in 0 1; do
    cat >"$work/audacity-$status.cfg" <<EOF
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
[Directories]
TempDir=$work/projects
[Module]
mod-script-pipe=$status
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(TZ=UTC date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Version]
Major=$major
Minor=$minor
Micro=$micro
EOF
done

# Runs inside the virtual display. Audacity registers the plug-ins it finds new (Ardour's LV2s,
# for one) through a second audacity process (`audacity --host`). That process loads the
# scripting module too, whose server deletes the pipes and makes its own: the first Audacity's
# server is left waiting on pipes nobody can reach, and the second's goes with its process. So a
# first Audacity, without the module, registers the plug-ins, and the second, with the module,
# finds nothing new and runs alone.
cat >"$work/run.sh" <<'EOF'
helper=$1 work=$2 imported=$3
export HOME="$work/home" TZ=UTC
# A window manager, so the file dialog can be given the focus. Openbox now and then cannot open
# the display just after xvfb-run starts it: it is started again until it has taken the screen.
wm=""
for _ in $(seq 20); do
    if [ -z "$wm" ] || ! kill -0 $wm 2>/dev/null; then
        openbox >>"$work/openbox.log" 2>&1 &
        wm=$!
    fi
    sleep 0.25
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "no window manager within 5 s"; exit 1; }
pid=""
stop() {
    kill $pid 2>/dev/null
    for _ in $(seq 25); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    kill -9 $pid 2>/dev/null
    wait $pid 2>/dev/null
}
# Starts Audacity with the settings given and waits for its project window: a command sent on
# the pipe before that window is up gets no reply.
start() {
    cp "$work/audacity-$1.cfg" "$HOME/.config/audacity/audacity.cfg"
    audacity >"$work/audacity-$1.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Audacity$' >/dev/null 2>&1 && return 0
        kill -0 $pid 2>/dev/null || break
        sleep 0.2
    done
    echo "Audacity's window did not show within 20 s"
    return 1
}
code=1
if start 0; then
    stop
    # The first Audacity was killed: its temporary project goes, or the second would offer to
    # recover it.
    rm -rf "$work/projects"/*
    if start 1; then
        pgrep -a -P $pid && echo "(Audacity started another process: the pipe may not answer)"
        timeout --kill-after=2 25 python3 "$helper" import "$imported" "$work/audacity-labels.json"
        code=$?
        [ $code -eq 124 ] && echo "the import did not finish within 25 s"
        [ $code -eq 0 ] || xwd -root -silent -out "$work/screen.xwd"
    fi
fi
stop
kill $wm 2>/dev/null
exit $code
EOF

# The pipes are /tmp/audacity_script_pipe.{to,from}.UID whoever runs Audacity: one run at a time
# (the lock waits up to 30 s for another, which takes about 7 s), and pipes left by an earlier run
# removed first.
exec 9>"/tmp/tarn-audacity-labels.$(id -u).lock"
flock -w 30 9 || finish audacity-labels 1 "another run held the lock for 30 s"
# An Audacity the user runs would lose its pipes to this one's (or take them): the check stands
# aside, with status 77 (skipped).
if pgrep -u "$(id -u)" -x audacity >/dev/null; then
    pgrep -a -u "$(id -u)" -x audacity
    echo "audacity-labels: SKIP (an Audacity of this user is running; its scripting pipes are the ones this check needs)"
    exit 77
fi
rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"

start=$SECONDS
if timeout --kill-after=5 60 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/run.sh" "$helper" "$work" "$imported"; then
    python3 "$helper" compare "$work/labels.txt" "$work/audacity-labels.json"
    status=$?
else
    echo "Audacity's output:"; grep -hv -e Gdk-CRITICAL -e '^$' "$work"/audacity-*.log | tail -20
    [ "${TARN_KEEP:-0}" = 1 ] || echo "(TARN_KEEP=1 keeps the scratch folder, with a screen dump of a failed import)"
    status=1
fi
rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
finish audacity-labels $status "$((SECONDS - start)) s in Audacity"
