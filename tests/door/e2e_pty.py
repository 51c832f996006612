#!/usr/bin/python3
"""The door end to end on a real pseudo-terminal: the caller's terminal emulator (pyte) reads the
screen while the door runs on standard input/output, as a board that forks doors on a pty has it.
Greeting, menu, help, leave; exit status 0 and the terminal's modes as they were before."""
import os
import shutil
import sys
import tempfile

import pexpect
import pyte

door, source = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="marvoth_pty_")
try:
    for name in os.listdir(os.path.join(source, "demo")):
        shutil.copy(os.path.join(source, "demo", name), work)

    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    script = ('stty -g > before; "%s" --screen=headless:operator.txt; echo $? > status; stty -g > after'
              % door)
    child = pexpect.spawn("/bin/sh", ["-c", script], cwd=work, dimensions=(25, 80), timeout=20)

    seen = b""

    def wait_for(text, times=1):
        """Feeds the emulator until the door has sent `text` so many times; the screen then."""
        global seen
        while True:
            shown = "\n".join(screen.display)
            if seen.count(text.encode()) >= times and text in shown:
                return shown
            try:
                chunk = child.read_nonblocking(4096, timeout=20)
            except pexpect.EOF:
                raise AssertionError("door ended before showing %r; screen:\n%s" % (text, shown))
            seen += chunk
            stream.feed(chunk)

    wait_for("Marvoth CD-ROM File Library")
    wait_for("Type Any Key to continue.")
    child.send(" ")
    shown = wait_for("Minutes Left.")
    assert "Main Menu" in shown, shown
    assert "60 Minutes Left." in shown or "59 Minutes Left." in shown, shown
    child.send("h")
    wait_for("How the library works")
    wait_for("Type Any Key to continue.", 2)
    # The key that ends the key wait is the next command.
    child.send("r")
    child.expect(pexpect.EOF)
    stream.feed(child.before or b"")
    shown = "\n".join(screen.display)
    assert "Thank you for visiting the library" in shown, shown
    child.close()

    with open(os.path.join(work, "status")) as f:
        assert f.read().strip() == "0", "exit status"
    with open(os.path.join(work, "before")) as b, open(os.path.join(work, "after")) as a:
        assert b.read() == a.read(), "terminal modes not restored"
    with open(os.path.join(work, "marvoth.log"), "rb") as f:
        log = f.read()
    assert log.startswith(b"Demo Caller Entered Marvoth at  "), log
    assert log.endswith(b"-" * 49 + b"\r\n"), log
    print("door on a pseudo-terminal: ok")
finally:
    shutil.rmtree(work, ignore_errors=True)
