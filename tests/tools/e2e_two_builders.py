#!/usr/bin/python3
"""Two builders started together on one catalog, many times: one has the catalog for changes
until its close, and the other waits for it or is refused with one line naming the catalog and
the program that has it (exit status 1). Every card either one says it added is in the catalog
afterwards, and the catalog checks whole. And a commit log no builder wrote is refused whole, and
named, by cardfix, cardfix --check and a builder.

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
import zlib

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

# A commit log no builder wrote (a whole record writing to a file its head does not name) is
# refused whole by cardfix, cardfix --check and a builder, each naming it; nothing is written.
d = tempfile.mkdtemp(prefix="e2e_two_builders.")
try:
    shutil.copy(os.path.join(SOURCE, "data", "vol-idx.xdf"), d)
    write(d, "allfiles.txt", "ONE.ZIP 1 01/02/93\r\n")
    subprocess.run([MVCONV], cwd=d, stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True)
    names = [b"VOL-IDX.CRD"]
    head = bytearray(512)
    struct.pack_into("<IHHI", head, 0, 0x474C564D, 1, len(names), 1)
    for i, n in enumerate(names):
        head[12 + 16 * i:12 + 16 * i + len(n)] = n
    struct.pack_into("<I", head, 508, zlib.crc32(bytes(head[:508])))
    body = struct.pack("<BBII", 5, 0, 0, 2) + b"!!"
    record = struct.pack("<III", 0x4352564D, 1, len(body)) + body
    record += struct.pack("<I", zlib.crc32(record[4:]))
    with open(os.path.join(d, "vol-idx.~lg"), "wb") as f:
        f.write(bytes(head) + record)
    before = {n: open(os.path.join(d, n), "rb").read() for n in ("vol-idx.crd", "vol-idx.~lg")}
    said = "the commit log VOL-IDX.~LG is damaged (record 1: write 1 names file 5 of 1)"
    r = subprocess.run([CARDFIX, "--file=VOL-IDX.CRD"], cwd=d, capture_output=True, text=True)
    check("cardfix refuses a damaged log", r.returncode == 1 and said in r.stdout, r.stdout)
    r = subprocess.run([CARDFIX, "--check", "--file=VOL-IDX.CRD"], cwd=d, capture_output=True, text=True)
    check("cardfix --check names a damaged log", r.returncode == 1 and "(record 1: write 1 names file 5 of 1)" in r.stdout,
          r.stdout)
    p = start(MVCONV, d)
    err = p.communicate(timeout=120)[1].splitlines()
    check("a builder refuses a damaged log", p.returncode == 1 and err and
          err[-1].startswith("mvconv: cannot open the catalog vol-idx.crd: the commit log vol-idx.~LG is damaged"),
          "\n".join(err))
    after = {n: open(os.path.join(d, n), "rb").read() for n in before}
    check("nothing of a damaged log is written", after == before)
finally:
    shutil.rmtree(d)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
