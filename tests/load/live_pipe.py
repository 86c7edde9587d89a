#!/usr/bin/env python3
"""zx81load on a recording that is still coming: a writer trickles zx81save's
stream of two programs into a pipe, a little at a time as a sound card
gives it, and reads zx81load's output while the pipe is open. The first
program's listing line (with --list), or its P-file (with OUTPUT.p, byte
for byte the P-file it was saved from), must arrive before the writer sends
the second program and closes the pipe. Only the order is checked, never
the speed: each wait is bounded by a generous time, so that a machine kept
busy passes as well as an idle one.

    live_pipe.py ZX81SAVE ZX81LOAD TEST_FILES CASE

CASE is "list" (zx81load --list -) or "load" (zx81load - OUTPUT.p).
Exit status 0 passed, 1 failed.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

# How long the output may take to arrive at the most, on a busy machine.
GENEROUS_SECONDS = 120.0
# The stream is written in pieces of a twentieth of a second of 22050 Hz.
PIECE = 1102


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def make_recording(save, files, folder):
    """Two programs, ONE (900 bytes) and TWO (300 bytes), and their stream."""
    streams = []
    for name, size, seed in (("ONE", 900, 1), ("TWO", 300, 2)):
        p_file = os.path.join(folder, name + ".p")
        raw = os.path.join(folder, name + ".raw")
        subprocess.run([files, "program", str(size), str(seed), p_file], check=True)
        subprocess.run([save, p_file, raw, "-f" + name], check=True, stdout=subprocess.DEVNULL)
        with open(raw, "rb") as f:
            streams.append(f.read())
    return streams


def trickle(pipe, data):
    """Writes data into the pipe a piece at a time, as it comes from a sound
    card. A load ends once its program is written, and may close its end
    before the lead-out has all been sent: then the rest is not wanted."""
    try:
        for at in range(0, len(data), PIECE):
            pipe.write(data[at:at + PIECE])
            pipe.flush()
            time.sleep(0.002)
    except BrokenPipeError:
        pass


def wait_for(condition, what):
    deadline = time.monotonic() + GENEROUS_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            fail(what + " did not arrive while the pipe was open")
        time.sleep(0.05)


def collect(stream, lines):
    for line in iter(stream.readline, b""):
        lines.append(line.decode("utf-8", "replace"))


def run_list(load, streams):
    process = subprocess.Popen([load, "--list", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    lines = []
    reader = threading.Thread(target=collect, args=(process.stdout, lines))
    reader.start()
    trickle(process.stdin, streams[0])
    wait_for(lambda: any(line.startswith("  check ") for line in lines), "the listing of ONE")
    if not lines or lines[0] != "program 1: ONE\n":
        fail("first line: %r" % (lines[:1],))
    if any(line.startswith("program 2") for line in lines):
        fail("a second program was listed before it was sent")
    trickle(process.stdin, streams[1])
    process.stdin.close()
    status = process.wait(timeout=GENEROUS_SECONDS)
    reader.join()
    errors = process.stderr.read().decode("utf-8", "replace")
    listed = [line for line in lines if line.startswith("program ")]
    if status != 0 or listed != ["program 1: ONE\n", "program 2: TWO\n"] or errors:
        fail("status %d, programs %r, stderr %r" % (status, listed, errors))


def run_load(load, streams, folder):
    output = os.path.join(folder, "heard.p")
    with open(os.path.join(folder, "ONE.p"), "rb") as f:
        wanted = f.read()
    # A file of that name is there already: it is replaced whole, never
    # seen half written.
    with open(output, "wb") as f:
        f.write(b"an old file")
    process = subprocess.Popen([load, "-", output], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)

    def written():
        with open(output, "rb") as f:
            content = f.read()
        if content not in (b"an old file", wanted):
            fail("the output holds neither the old file nor the program: %d bytes" % len(content))
        return content == wanted

    trickle(process.stdin, streams[0])
    wait_for(written, "the P-file of ONE")
    # The program is written: zx81load has no more to hear, and may have
    # closed its end.
    trickle(process.stdin, streams[1])
    try:
        process.stdin.close()
    except BrokenPipeError:
        pass
    status = process.wait(timeout=GENEROUS_SECONDS)
    said = process.stdout.read().decode("utf-8", "replace")
    errors = process.stderr.read().decode("utf-8", "replace")
    if status != 0 or said != "ONE: 900 bytes\n" or errors:
        fail("status %d, stdout %r, stderr %r" % (status, said, errors))
    if any(name.startswith(".zx81load-") for name in os.listdir(folder)):
        fail("a temporary file was left: %r" % os.listdir(folder))


def main():
    save, load, files, case = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as folder:
        streams = make_recording(save, files, folder)
        if case == "list":
            run_list(load, streams)
        elif case == "load":
            run_load(load, streams, folder)
        else:
            fail("unknown case " + case)
    print("passed")


if __name__ == "__main__":
    main()
