#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The file and pipe work of scripts/validation/audacity-labels.sh.

  signal OUT.wav                       writes the 16-bit stereo test signal (48 kHz, 6 s): clips
                                       and inter-sample overs at known times over a quiet tone
  import LABELS.txt OUT.json           through Audacity's scripting pipe: File > Import > Labels,
                                       its file dialog driven with xdotool, then the labels read
                                       back (GetInfo: Type=Labels Format=JSON) into OUT.json
  compare LABELS.txt OUT.json          every label of the file is in Audacity, with its name, its
                                       start and its end
"""
import json
import math
import os
import select
import struct
import subprocess
import sys
import time

RATE = 48000
SECONDS = 6

# Audacity prints a label's times with six significant digits: below 10 s that is five decimals,
# so a time read back is within 5e-6 s of the one imported. The test signal is 6 s long, so every
# time stays below 10 s. 1e-5 s allows that rounding and is less than a sample at 48 kHz
# (2.08e-5 s): a label moved by one sample fails.
TOLERANCE_S = 1e-5


# --- the test signal ----------------------------------------------------------------------------

def signal_frames():
    """(left, right) floats: a quiet tone in each channel, a 20 ms run at full scale in the left
    channel at 1.5 s and a 10 ms one in the right at 4.2 s (clips), and at 3.0 s 10 ms of a tone
    at a quarter of the sample rate, 45 degrees off its peaks, in the right channel: samples at
    0.85 whose waveform between them rises to about 1.2 (+1.6 dBTP; an over, not a clip)."""
    frames = []
    for i in range(RATE * SECONDS):
        t = i / RATE
        left = 0.2 * math.sin(2 * math.pi * 440 * t)
        right = 0.2 * math.sin(2 * math.pi * 550 * t)
        if 72000 <= i < 72960:
            left = 1.0
        if 201600 <= i < 202080:
            right = -1.0
        if 144000 <= i < 144480:
            right = 1.2 * math.sin(math.pi / 2 * i + math.pi / 4)
        frames.append((left, right))
    return frames


def write_signal(path):
    def code(x):
        return max(-32768, min(32767, round(x * 32767)))
    data = b"".join(struct.pack("<hh", code(l), code(r)) for l, r in signal_frames())
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# --- Audacity's scripting pipe ------------------------------------------------------------------

class Timeout(Exception):
    pass


class Pipe:
    """One session on mod-script-pipe. Audacity serves a single client: when the client closes
    its end, the server thread quits for good, so both ends stay open for the whole session.
    Every wait has a deadline; nothing here blocks for ever."""

    def __init__(self, seconds):
        uid = os.getuid()
        to_name = "/tmp/audacity_script_pipe.to.%d" % uid
        from_name = "/tmp/audacity_script_pipe.from.%d" % uid
        deadline = time.monotonic() + seconds
        # The server opens its reading end first, then its writing end. Opening ours without
        # blocking: the to-pipe fails (ENXIO) until the server reads it; the from-pipe opens at
        # once, and the server's open for writing waits for it.
        self.to_fd = None
        while self.to_fd is None:
            try:
                self.to_fd = os.open(to_name, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                if time.monotonic() > deadline:
                    raise Timeout("Audacity's pipe %s had no reader after %d s" % (to_name, seconds))
                time.sleep(0.1)
        os.set_blocking(self.to_fd, True)
        self.from_fd = os.open(from_name, os.O_RDONLY | os.O_NONBLOCK)
        self.pending = b""

    def send(self, command):
        os.write(self.to_fd, (command + "\n").encode())

    def reply(self, seconds):
        """The reply to the last command: its lines up to the empty line that ends it."""
        deadline = time.monotonic() + seconds
        while b"\n\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout("no reply within %d s (so far: %r)" % (seconds, self.pending[-200:]))
            ready, _, _ = select.select([self.from_fd], [], [], min(left, 0.2))
            if ready:
                chunk = os.read(self.from_fd, 65536)
                if not chunk:
                    # No writer: before the server opened its end, or after it quit.
                    time.sleep(0.05)
                self.pending += chunk
        text, self.pending = self.pending.split(b"\n\n", 1)
        return text.decode()

    def command(self, command, seconds):
        self.send(command)
        text = self.reply(seconds)
        if not text.rstrip().endswith("BatchCommand finished: OK"):
            raise RuntimeError("%s: %s" % (command, text.strip()))
        return text


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=5)


def find_window(title, seconds):
    """The id of the visible window titled TITLE, waiting up to SECONDS for it; "" if none."""
    deadline = time.monotonic() + seconds
    while True:
        found = xdotool("search", "--onlyvisible", "--name", "^%s$" % title).stdout.split()
        if found or time.monotonic() > deadline:
            return found[0] if found else ""
        time.sleep(0.2)


def entry_text():
    """The text of the focused entry, copied to the clipboard and read back (ctrl+A, ctrl+C)."""
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("key", "--clearmodifiers", "ctrl+c")
    time.sleep(0.2)
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              text=True, timeout=3).stdout
    except subprocess.TimeoutExpired:
        return ""


def type_path(window, path, delay_ms):
    """Types PATH into the GTK file dialog WINDOW and presses Return once the dialog's location
    field holds exactly PATH; returns what the field held. Keys go to the focused window through
    XTEST (GTK ignores events sent to a window directly, as xdotool's --window does), so the
    dialog is activated first. ctrl+L opens the location field, which takes a whole path. A key
    can be lost while the dialog is still reading a folder it completes names from (/tmp, large
    here), hence the reading back. A message over the dialog (a path it could not open) is
    closed with Return first."""
    if xdotool("getactivewindow").stdout.strip() not in ("", window):
        xdotool("key", "--clearmodifiers", "Return")
        time.sleep(0.5)
    xdotool("windowactivate", window)
    time.sleep(0.3)
    xdotool("key", "--clearmodifiers", "ctrl+l")
    time.sleep(0.3)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", str(delay_ms), "--clearmodifiers", path)
    time.sleep(0.5)
    held = entry_text()
    if held == path:
        xdotool("key", "--clearmodifiers", "Return")
    return held


def import_labels(labels, out):
    labels = os.path.abspath(labels)
    pipe = Pipe(10)
    # A harmless command first: the pipe answers.
    pipe.command("Help: Command=Help", 5)
    # The menu command opens the file dialog and replies once the import is done.
    pipe.send("ImportLabels:")
    title = "Select a text file containing labels"
    window = find_window(title, 10)
    if not window:
        raise Timeout("the dialog \"%s\" did not show within 10 s" % title)
    tries = 4
    for attempt in range(1, tries + 1):
        held = type_path(window, labels, 20 * attempt)
        if held == labels:
            try:
                text = pipe.reply(5)
                break
            except Timeout:
                if attempt == tries or not find_window(title, 0):
                    raise
                print("the file dialog is still open after try %d" % attempt)
        else:
            print("try %d: the dialog's location field held %r" % (attempt, held))
            if attempt == tries:
                raise RuntimeError("the path could not be typed into the file dialog")
    if not text.rstrip().endswith("BatchCommand finished: OK"):
        raise RuntimeError("ImportLabels: " + text.strip())
    info = pipe.command("GetInfo: Type=Labels Format=JSON", 5)
    body = info.rstrip()[:-len("BatchCommand finished: OK")]
    with open(out, "w") as f:
        f.write(body)


# --- the comparison -----------------------------------------------------------------------------

def read_label_file(path):
    labels = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            start, end, name = line.rstrip("\n").split("\t")
            labels.append((float(start), float(end), name))
    return labels


def read_audacity_labels(path):
    """GetInfo's JSON: a list of label tracks, each [track index, [[start, end, name], ...]]."""
    with open(path, encoding="utf-8") as f:
        tracks = json.load(f)
    return [(float(s), float(e), n) for _, labels in tracks for s, e, n in labels]


def compare(label_file, info):
    expected = read_label_file(label_file)
    got = read_audacity_labels(info)
    regions = sum(1 for s, e, _ in expected if e > s)
    if regions == 0 or regions == len(expected):
        print("the label file should hold regions and points: %d labels, %d regions" % (len(expected), regions))
        return False
    ok = True
    if len(got) != len(expected):
        print("Audacity holds %d labels, the file %d" % (len(got), len(expected)))
        ok = False
    # Each label of the file takes the nearest of Audacity's with its name, which is used up.
    unused = list(got)
    worst = 0.0
    for start, end, name in expected:
        candidates = [g for g in unused if g[2] == name]
        if not candidates:
            print("not in Audacity: %.6f %.6f %s" % (start, end, name))
            ok = False
            continue
        nearest = min(candidates, key=lambda g: max(abs(g[0] - start), abs(g[1] - end)))
        unused.remove(nearest)
        error = max(abs(nearest[0] - start), abs(nearest[1] - end))
        worst = max(worst, error)
        if error > TOLERANCE_S:
            print("%s: the file says %.6f to %.6f, Audacity %.6f to %.6f"
                  % (name, start, end, nearest[0], nearest[1]))
            ok = False
    for s, e, name in unused:
        print("in Audacity only: %.6f %.6f %s" % (s, e, name))
        ok = False
    print("%d labels (%d regions, %d points), largest time difference %.1e s (allowed %.0e s)"
          % (len(expected), regions, len(expected) - regions, worst, TOLERANCE_S))
    return ok


def main(argv):
    if len(argv) == 3 and argv[1] == "signal":
        write_signal(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "import":
        try:
            import_labels(argv[2], argv[3])
        except (Timeout, RuntimeError, OSError, subprocess.TimeoutExpired) as e:
            print("import: %s" % e)
            return 1
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return 0 if compare(argv[2], argv[3]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
