#!/usr/bin/python3
"""Two builders started together on one catalog, many times: one has the catalog for changes
until its close, and the other waits for it or is refused with one line naming the catalog and
the program that has it (exit status 1). Every card either one says it added is in the catalog
afterwards, and the catalog checks whole.

usage: e2e_two_builders.py MVCONV MVBUILD CARDFIX SOURCE_DIR [TRIALS]
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

MVCONV, MVBUILD, CARDFIX, SOURCE = sys.argv[1:5]
TRIALS = int(sys.argv[5]) if len(sys.argv) > 5 else 6
DONE = re.compile(r"^mv(conv|build): done: \d+ lines read, (\d+) cards added, \d+ skipped")
REFUSED = re.compile(r"^mv(conv|build): cannot open the catalog vol-idx.crd: mv(conv|build) has it open for changes$")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what + ("\n" + detail if detail else ""))


def start(program, cwd):
    return subprocess.Popen([program], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def cards_in(catalog):
    with open(catalog, "rb") as f:
        return struct.unpack_from("<I", f.read(12), 8)[0]


def write(d, name, text):
    with open(os.path.join(d, name), "w", newline="") as f:
        f.write(text)


def trial(n, lines, pause_first=False):
    d = tempfile.mkdtemp(prefix="e2e_two_builders.")
    try:
        shutil.copy(os.path.join(SOURCE, "data", "vol-idx.xdf"), d)
        before = 0
        if n % 2 == 0:  # half the trials on a catalog of one card, half on none
            write(d, "allfiles.txt", "ONE.ZIP 1 01/02/93\r\n")
            subprocess.run([MVCONV], cwd=d, stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True)
            before = cards_in(os.path.join(d, "vol-idx.crd"))
            check("trial %d: the first card" % n, before == 1)
        write(d, "allfiles.txt", "".join("C%07d.ZIP %d 01/02/93\r\n" % (i, i) for i in range(lines)))
        write(d, "lidx.def", "01 B000\r\n")
        write(d, "volindex.cat", "Volume 1\r\n" + "".join("B%07d.ZIP %d\r\n" % (i, i) for i in range(lines)))
        runs = [start(MVCONV, d)]
        if pause_first:
            # The first is stopped while it has the catalog (its log is there once it adds): the
            # second waits as long as DOS waits for a lock, and is refused.
            deadline = time.monotonic() + 60
            while not os.path.exists(os.path.join(d, "vol-idx.~lg")) and time.monotonic() < deadline:
                time.sleep(0.001)
            runs[0].send_signal(signal.SIGSTOP)
            second = start(MVBUILD, d)
            second.wait(timeout=120)
            runs[0].send_signal(signal.SIGCONT)
            runs.append(second)
        else:
            runs.append(start(MVBUILD, d))
        added = 0
        said = []
        for p in runs:
            err = p.communicate(timeout=300)[1].splitlines()
            last = err[-1] if err else ""
            said.append(last)
            done = DONE.match(last)
            if p.returncode == 0 and done:
                added += int(done.group(2))
            else:
                check("trial %d: a builder either finishes or is refused with one line, status 1" % n,
                      p.returncode == 1 and REFUSED.match(last) is not None, "status %d: %s" % (p.returncode, last))
        text = "\n".join(said)
        check("trial %d: not both refused" % n, any(DONE.match(l) for l in said), text)
        held = cards_in(os.path.join(d, "vol-idx.crd"))
        check("trial %d: the catalog holds every card reported" % n, held == before + added,
              "%d cards held, %d before, %d reported: %s" % (held, before, added, text))
        r = subprocess.run([CARDFIX, "--check", "--file=VOL-IDX.CRD"], cwd=d, capture_output=True, text=True)
        check("trial %d: cardfix --check whole" % n, r.returncode == 0, r.stdout)
        return said
    finally:
        shutil.rmtree(d)


refusals = 0
for n in range(TRIALS):
    said = trial(n, 3000)
    refusals += sum(REFUSED.match(l) is not None for l in said)
said = trial(TRIALS, 3000, pause_first=True)
check("a builder started during a long run is refused", any(REFUSED.match(l) for l in said), "\n".join(said))
print("trials: %d, refused: %d of %d runs" % (TRIALS + 1, refusals, 2 * TRIALS))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
