#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tarn in a DAW: Ardour 7 (Debian's `ardour` package) run headless, on its "None (Dummy)" backend.
# For the LV2 and the VST3 in turn: a session with one stereo track holding a generated test
# signal (4 s at 48 kHz, 32-bit float) and Tarn on the track, Ardour's own path transparent (region
# fades off; fader, trim and master at unity; pan at centre; ardour7-export neither dithers nor,
# without -n, normalises). The session is exported with ardour7-export -b float in a process of its
# own, and the export must equal the signal sample for sample, from the first frame to the last;
# a second export with the track's pan moved must differ (the comparison can fail). Tarn's two
# settings are set to values other than the defaults before the session is saved; a new Ardour
# process reopens and re-saves it, and the re-saved state must show Tarn on the track with both.
# Usage: scripts/validation/ardour-session.sh [lv2] [vst3]      (default: both)
# Uses the Release build in ${TARN_BUILD_DIR:-build}, building Tarn_LV2 and Tarn_VST3 there if
# needed; TARN_NO_BUILD=1 uses the bundles already built there (CMake is not run).
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/validation/lib.sh

formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(lv2 vst3)
build_dir=${TARN_BUILD_DIR:-build}
helper=scripts/validation/ardour_session.py
# Settings other than Tarn's defaults (destinationMode 1, Streaming; kReference 6, K-18):
# Club / DJ and K-10.
mode=2
k=3

ensure_packages ardour python3 || finish ardour-session 1 "packages"
if [ "${TARN_NO_BUILD:-0}" != 1 ]; then
    [ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build_dir" --parallel "${TARN_JOBS:-2}" --target Tarn_LV2 Tarn_VST3 >/dev/null || finish ardour-session 1 "build"
fi
artefacts="$build_dir/source/Tarn_artefacts/Release"
[ -d "$artefacts/LV2/Tarn.lv2" ] && [ -d "$artefacts/VST3/Tarn.vst3" ] || finish ardour-session 1 "no bundles in $artefacts"
lv2_dir=$(cd "$artefacts/LV2" && pwd)
vst3_dir=$(cd "$artefacts/VST3" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ardour's configuration, plug-in cache and home in the scratch folder: the user's own stay
# untouched, and a Tarn the user installed (~/.lv2, ~/.vst3) cannot stand in for the build's.
mkdir -p "$work/config" "$work/cache" "$work/home"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home"

# Every Ardour process under a time limit: Ardour reports a fatal error (a session it cannot
# load, for one) and then waits for ever.
ardour() { timeout --kill-after=5 120 "$@"; }

# ardour7-export in Ardour 7.3 now and then never starts rendering. In the hang examined, its main
# thread had taken a lock in Session::start_audio_export and was waiting for the butler thread,
# which was waiting to take a lock in Session::butler_transport_work; no plug-in code was running.
# It came with either format (4 exports in about 80 in the trials behind this check). A render
# takes about 3 s here, so an export still running after 30 s is stopped and started once more.
# Now and then, too, it crashes after rendering: an abort on a double free, or a segmentation
# fault (a few exports in a hundred with the VST3, with this build and the one before it, none seen
# with the LV2). The core dump examined had the double free in Ardour's own ExportFormatBase
# destructor, called from ExportHandler::finish_timespan, with no plug-in code on any thread's
# stack. Such an export is started once more as well. A second failure of any kind fails the
# check, and the summary counts every retry.
# Usage: export_session OUT.wav LOG SESSION_DIR NAME [VAR=VALUE...]
retried=0 crashed=0
export_session() {
    local out=$1 log=$2 dir=$3 name=$4 try rc
    shift 4
    for try in 1 2; do
        timeout --kill-after=5 30 env "$@" ardour7-export -b float -o "$out" "$dir" "$name" >"$log" 2>&1
        rc=$?
        if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
            echo "ardour7-export did not finish in 30 s (try $try of 2)"
            retried=$((retried + 1))
        elif [ $rc -eq 134 ] || [ $rc -eq 139 ]; then
            echo "ardour7-export crashed ($([ $rc -eq 134 ] && echo abort || echo segmentation fault); try $try of 2): $(grep -m1 -e "double free" -e "invalid pointer" -e "corrupt" "$log")"
            crashed=$((crashed + 1))
        else
            return $rc
        fi
    done
    return 1
}

# Ardour finds a VST3 only through its scan cache (keyed by the bundle's absolute path, and stale
# once the bundle is rebuilt): scan the build's bundle into the fresh cache, then VST3_PATH holds.
ardour env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$vst3_dir/Tarn.vst3" >"$work/vst3-scan.log" 2>&1
grep -q "Found Plugin: Tarn" "$work/vst3-scan.log" || { cat "$work/vst3-scan.log"; finish ardour-session 1 "the VST3 scanner did not find Tarn"; }

python3 "$helper" signal "$work/signal.wav" || finish ardour-session 1 "test signal"

# The session: one stereo track named "Tarn test" with Tarn first in its chain. The LV2 takes its
# settings through Ardour's own preset call (Plugin:load_preset with a preset bundle on LV2_PATH,
# which hands the state to the plug-in); the state Ardour then saves is the one the plug-in gives
# back. Ardour 7.3 cannot do the same for a VST3: its load_preset hangs for good inside the
# plug-in's setComponentState, which calls back into Ardour's restartComponent, and that waits for
# a lock it never gets. The VST3's settings are written into the saved session instead (below).
cat >"$work/create.lua" <<'EOF'
local dir, name, kind = arg[1], arg[2], arg[3]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, 48000), "the session was not created")
local track = Session:new_audio_track(2, 2, nil, 1, "Tarn test", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local none = PBD.GroupControlDisposition.NoGroup
for _, route in ipairs({track, Session:master_out()}) do
  route:gain_control():set_value(1, none)
  route:trim_control():set_value(1, none)
end
track:pan_azimuth_control():set_value(0.5, none)
local tarn = ARDOUR.LuaAPI.new_plugin(Session, "Tarn", ARDOUR.PluginType[kind], "")
assert(not tarn:isnil(), "Ardour does not find Tarn as " .. kind)
assert(track:add_processor_by_index(tarn, 0, nil, true) == 0, "Tarn not added to the track")
if kind == "LV2" then
  local plugin = tarn:to_insert():plugin(0)
  local preset = plugin:preset_by_label("Tarn check")
  assert(preset, "the preset bundle is not found")
  assert(plugin:load_preset(preset), "the preset did not load")
end
print("latency: Tarn " .. tarn:signal_latency() .. ", track " .. track:signal_latency())
assert(Session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
print("saved")
close_session()
EOF

# Reopening: the track must be there with Tarn on it; the session is saved again, so the state in
# it is what the plug-in returns after restoring the saved one.
cat >"$work/reopen.lua" <<'EOF'
local dir, name = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(load_session(dir, name), "the session did not load")
local track = Session:route_by_name("Tarn test")
assert(not track:isnil(), "the track is gone")
local names = {}
local i = 0
while not track:nth_plugin(i):isnil() do
  names[#names + 1] = track:nth_plugin(i):name()
  i = i + 1
end
print("plug-ins on the track: " .. table.concat(names, ", "))
assert(Session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
print("saved")
close_session()
EOF

run_format() {
    local kind=$1 name="tarn-$1" dir="$work/tarn-$1" plugin_paths
    local session="$dir/tarn-$1.ardour" log="$work/$1" rc
    case $kind in
        lv2) plugin_paths=(LV2_PATH="$lv2_dir") ;;
        vst3) plugin_paths=(VST3_PATH="$vst3_dir") ;;
        *) echo "unknown format $kind"; return 1 ;;
    esac

    if [ "$kind" = lv2 ]; then
        python3 "$helper" lv2-preset "$work/presets" $mode $k || return 1
        ardour env LV2_PATH="$lv2_dir:$work/presets" ardour7-lua "$work/create.lua" "$dir" "$name" LV2 >"$log-create.log" 2>&1
        rc=$?
        rm -rf "$work/presets"
    else
        ardour env "${plugin_paths[@]}" ardour7-lua "$work/create.lua" "$dir" "$name" VST3 >"$log-create.log" 2>&1
        rc=$?
    fi
    [ $rc -eq 0 ] && grep -q "^saved$" "$log-create.log" || { tail -5 "$log-create.log"; echo "the session was not created"; return 1; }
    grep "^latency:" "$log-create.log"
    python3 "$helper" place "$session" "$work/signal.wav" || return 1
    if [ "$kind" = vst3 ]; then
        # The plug-in has no parameters, so the settings go into the state itself: the <chunk>
        # Ardour saved (a VST3 state stream whose component part is JUCE's binary XML chunk of
        # <TarnState .../>) is rewritten with the new settings. Ardour hands it to the plug-in
        # when the session loads, and saves what the plug-in returns.
        python3 "$helper" settings "$session" vst3 1 6 >/dev/null || { echo "the new session does not hold Tarn's defaults"; return 1; }
        python3 "$helper" vst3-state "$session" $mode $k || return 1
    fi

    export_session "$work/$kind-export.wav" "$log-export.log" "$dir" "$name" "${plugin_paths[@]}" \
        || { tail -5 "$log-export.log"; echo "ardour7-export failed"; return 1; }
    python3 "$helper" compare "$work/$kind-export.wav" "$work/signal.wav" || return 1

    # The preset bundle is gone by now: the LV2's settings can only come from the session.
    ardour env "${plugin_paths[@]}" ardour7-lua "$work/reopen.lua" "$dir" "$name" >"$log-reopen.log" 2>&1 && grep -q "^saved$" "$log-reopen.log" \
        || { tail -5 "$log-reopen.log"; echo "the session did not reopen"; return 1; }
    grep "^plug-ins on the track:" "$log-reopen.log"
    python3 "$helper" settings "$session" "$kind" $mode $k || return 1

    # Control: the same session with the pan moved off centre must not export the signal.
    python3 "$helper" pan "$session" 0.6 || return 1
    export_session "$work/$kind-control.wav" "$log-control.log" "$dir" "$name" "${plugin_paths[@]}" \
        || { tail -5 "$log-control.log"; echo "ardour7-export failed (control)"; return 1; }
    [ -s "$work/$kind-control.wav" ] || { echo "the control export wrote no file"; return 1; }
    if python3 "$helper" compare "$work/$kind-control.wav" "$work/signal.wav" >"$work/control.txt"; then
        cat "$work/control.txt"; echo "the export with the pan moved equals the signal: the comparison cannot fail"
        return 1
    fi
    echo "control (pan 0.6): $(head -1 "$work/control.txt")"
    return 0
}

status=0
summary=()
for kind in "${formats[@]}"; do
    echo "--- Ardour with the ${kind^^}"
    start=$SECONDS
    if run_format "$kind"; then
        summary+=("${kind^^}: export = signal, settings $mode/$k kept, pan control differs, $((SECONDS - start)) s")
    else
        summary+=("${kind^^} FAILED"); status=1
    fi
done
[ $retried -eq 0 ] || summary+=("$retried hung export(s) started again")
[ $crashed -eq 0 ] || summary+=("$crashed export(s) crashed inside ardour7-export")
finish ardour-session "$status" "$(IFS=';'; echo "${summary[*]}" | sed 's/;/; /g')"
