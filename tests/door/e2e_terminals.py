#!/usr/bin/python3
"""The door on terminals of today (the first argument after the source names the case):

  xterm  a telnet client in an xterm (TERM=xterm, named through TTYPE; door.sys line 20 says NG)
         with --charset=utf-8, read by pyte: after every clear the screen holds only the new
         screen, and a logo of code page 437 box characters shows as boxes;
  ng     a caller on pipes whose door.sys says NG: every form feed goes alone."""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402

door, source, case = sys.argv[1], sys.argv[2], sys.argv[3]

# A framed logo in code page 437: double lines, a single-line rule and shading.
LOGO_CP437 = (b"\r\n"
              b"  \xc9" + b"\xcd" * 30 + b"\xbb\r\n"
              b"  \xba      Marvoth file library    \xba\r\n"
              b"  \xc7" + b"\xc4" * 30 + b"\xb6\r\n"
              b"  \xba  \xb0\xb1\xb2\xdb  the board's CD-ROM  \xdb\xb2\xb1\xb0\xba\r\n"
              b"  \xc8" + b"\xcd" * 30 + b"\xbc\r\n")
LOGO_SHOWN = ["  ╔" + "═" * 30 + "╗",
              "  ║      Marvoth file library    ║",
              "  ╟" + "─" * 30 + "╢",
              "  ║  ░▒▓█  the board's CD-ROM  █▓▒░║",
              "  ╚" + "═" * 30 + "╝"]


def set_graphics(work, value):
    """door.sys line 20, the caller's graphics mode."""
    path = os.path.join(work, "door.sys")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[19] = value
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))


def only(shown, *wanted):
    """The screen's rows that hold anything are the wanted texts, from the top."""
    rows = [r.rstrip() for r in shown.split("\n")]
    while rows and not rows[-1]:
        rows.pop()
    assert len(rows) >= len(wanted) and all(w in r for w, r in zip(wanted, rows)), \
        "expected only %r at the top; screen:\n%s" % (wanted, shown)
    return rows


def xterm():
    with door_e2e.demo_library(source, "marvoth_xterm_") as work:
        set_graphics(work, b"NG")
        with open(os.path.join(work, "logo.txt"), "wb") as f:
            f.write(LOGO_CP437)
        proc = subprocess.Popen([door, "--line=listen:0", "--charset=utf-8", "--screen=headless:operator.txt"],
                                cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            m = re.search(r"waiting for a caller on 127\.0\.0\.1:(\d+)", proc.stderr.readline().decode())
            assert m, "the door did not say where it listens"
            os.environ["TERM"] = "xterm"
            # The client's own terminal raw, so what it shows is exactly what it received.
            term = door_e2e.Terminal("/bin/sh", ["-c", "stty raw -echo; exec telnet 127.0.0.1 " + m.group(1)],
                                     "connection ended before")
            # The greeting's clear takes the client's own lines away: the banner is on top.
            shown = term.wait_for("Type Any Key to continue.")
            rows = only(shown, "Marvoth CD-ROM File Library")
            assert "Escape character" not in shown and "Connected to" not in shown, shown
            for line in LOGO_SHOWN:
                assert line in rows, "logo line %r not shown; screen:\n%s" % (line, shown)
            term.send(" ")
            term.wait_for("Minutes Left.")
            # The text search starts on a clear screen: its prompt alone, on the top row.
            term.send("t")
            shown = term.wait_for("zzz)")
            only(shown, "Enter text to search for. (up to 3 words. xxx yyy zzz)")
            assert "Main Menu" not in shown, shown
            term.send("demo\r")
            term.wait_for("[C]ontinue [M]ark [ESC] abort>_")
            term.send("\x1b")
            term.wait_for("Minutes Left.", 2)
            # So does the file name search.
            term.send("f")
            shown = term.wait_for("Enter File Name:")
            only(shown, "", "Enter File Name:")
            assert "Main Menu" not in shown, shown
            term.send("\x1b")
            term.wait_for("Type Any Key to continue.", 2)
            term.send("r")
            term.wait_for("Thank you for visiting the library")
            assert proc.wait(timeout=30) == 0, "exit status"
            assert b"\x1b[2J\x1b[H" in term.seen
        finally:
            if proc.poll() is None:
                proc.kill()
        with open(os.path.join(work, "marvoth.diag")) as f:
            notes = f.read()
        assert re.search(r"telnet caller: terminal xterm", notes, re.I), notes
        assert "caller's terminal: form feed with ANSI clear, UTF-8" in notes, notes
    print("telnet in an xterm, UTF-8: every clear leaves only the new screen, the logo in boxes: ok")


def ng():
    with door_e2e.demo_library(source, "marvoth_ng_") as work:
        set_graphics(work, b"NG")
        proc = subprocess.Popen([door, "--screen=headless"], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

        def send(b):
            proc.stdin.write(b)
            proc.stdin.flush()
        seen = door_e2e.session(door_e2e.Caller(door_e2e.fd_reader(proc.stdout.fileno()), send))
        assert proc.wait(timeout=door_e2e.TIMEOUT) == 0, "exit status"
        door_e2e.check_session(seen, source, ansi=False)
    print("door.sys NG: the form feed alone: ok")


{"xterm": xterm, "ng": ng}[case]()
