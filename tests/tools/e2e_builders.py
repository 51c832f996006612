#!/usr/bin/python3
"""The builders as an operator runs them without a console (cron, a script): progress on standard
error a line a second and a last line with the totals, SIGTERM as ESC with the catalog left whole,
exit status 1 with one line when an input is missing, and lists written with LF-only line ends.

usage: e2e_builders.py MVCONV MVBUILD SOURCE_DIR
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

MVCONV, MVBUILD, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
PROGRESS = re.compile(r"^mv(conv|build): \d+ lines read, \d+ cards added, \d+ skipped, \d+% read$")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what + ("\n" + detail if detail else ""))


def fresh_dir():
    d = tempfile.mkdtemp(prefix="e2e_builders.")
    shutil.copy(os.path.join(SOURCE, "data", "vol-idx.xdf"), d)
    return d


def start(program, cwd):
    # A session of its own: no controlling terminal, so no console for the local screen.
    return subprocess.Popen([program], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def file_list(lines, end="\n"):
    out, n = [], 0
    while len(out) < lines:
        out.append("~! GAM GAMES" if n % 500 == 0 else "F%07d.ZIP %d 01/02/93" % (n, n))
        n += 1
    return end.join(out) + end


def cards_in(catalog):
    with open(catalog, "rb") as f:
        return struct.unpack_from("<I", f.read(12), 8)[0]


def work_files(d):
    return [n for n in os.listdir(d) if n.upper().startswith("~LW~")]


def run(program, cwd, timeout=120):
    p = start(program, cwd)
    err = p.communicate(timeout=timeout)[1]
    return p.returncode, err.splitlines()


# A run without a console, over a list written with LF-only line ends.
d = fresh_dir()
with open(os.path.join(d, "allfiles.txt"), "w", newline="") as f:
    f.write(file_list(1000))
code, err = run(MVCONV, d)
text = "\n".join(err)
check("mvconv ends with status 0", code == 0, text)
check("the LF-only list is said once", sum("LF-only" in l for l in err) == 1, text)
check("a last line with the totals",
      err and err[-1] == "mvconv: done: 1000 lines read, 998 cards added, 0 skipped (the whole of allfiles.txt)", text)
check("the catalog holds every card", cards_in(os.path.join(d, "vol-idx.crd")) == 998)
shutil.rmtree(d)

# Progress a line a second; SIGTERM acts as ESC: the run stops after the line it is on and closes
# everything.
d = fresh_dir()
with open(os.path.join(d, "allfiles.txt"), "w", newline="") as f:
    f.write(file_list(100000, "\r\n"))
p = start(MVCONV, d)
seen = []
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    line = p.stderr.readline()
    if not line:
        break
    seen.append(line.rstrip("\n"))
    if PROGRESS.match(seen[-1]):  # the first comes after a second of work
        p.send_signal(signal.SIGTERM)
        break
rest = p.communicate(timeout=60)[1]
seen += rest.splitlines()
text = "\n".join(seen)
check("a progress line a second", any(PROGRESS.match(l) for l in seen), text)
check("SIGTERM: status 0", p.returncode == 0, text)
last = re.match(r"^mvconv: stopped by ESC: (\d+) lines read, (\d+) cards added, 0 skipped$", seen[-1] if seen else "")
check("SIGTERM: the last line says the run was stopped", last is not None, text)
check("SIGTERM: no work file is left", not work_files(d), str(os.listdir(d)))
if last:
    check("SIGTERM: the cards added so far stay", cards_in(os.path.join(d, "vol-idx.crd")) == int(last.group(2)))
shutil.rmtree(d)

# Inputs that are not there.
d = fresh_dir()
code, err = run(MVCONV, d)
check("mvconv without allfiles.txt: status 1", code == 1, "\n".join(err))
check("mvconv without allfiles.txt: one line says why",
      err and err[-1] == "mvconv: cannot open allfiles.txt: no such file", "\n".join(err))
code, err = run(MVBUILD, d)
check("mvbuild without lidx.def: status 1", code == 1, "\n".join(err))
check("mvbuild without lidx.def: one line says why",
      err and err[-1] == "mvbuild: cannot open lidx.def: no such file", "\n".join(err))

# mvbuild over LF-only lists.
with open(os.path.join(d, "lidx.def"), "w", newline="") as f:
    f.write("01 B000\n02 M000\n03 T000\n")
with open(os.path.join(d, "volindex.cat"), "w", newline="") as f:
    f.write("Volume 1\nGAME1.ZIP 12345\nAPPLE.TXT 22\nGAME1.ZIP 1\n")
code, err = run(MVBUILD, d)
text = "\n".join(err)
check("mvbuild: status 0", code == 0, text)
check("mvbuild: each LF-only list is said once", sum("LF-only" in l for l in err) == 2, text)
check("mvbuild: the totals",
      err and err[-1] == "mvbuild: done: 4 lines read, 2 cards added, 1 skipped (the whole of volindex.cat)", text)
with open(os.path.join(d, "skipped.txt"), "rb") as f:
    check("mvbuild: the duplicate as read", f.read() == b"GAME1.ZIP 1\r\n")
shutil.rmtree(d)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
