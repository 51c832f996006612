#!/usr/bin/python3
"""mvfind end to end on a real pseudo-terminal, read by a terminal emulator (pyte): the operator
chooses File search and types a name at once, the card found shows in its window for five seconds,
then Exit; exit status 0 and the terminal's modes as they were before. Then SIGTERM at the menu
ends it in order just the same."""
import os
import shutil
import signal
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
mvfind, source = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(source, "tests", "door"))
import door_e2e  # noqa: E402  the terminal on a child process
import pexpect  # noqa: E402


def wait_gone(term, text):
    """Feeds the emulator until `text` is no longer on the screen."""
    while text in term.shown():
        try:
            chunk = term.child.read_nonblocking(4096, timeout=20)
        except pexpect.EOF:
            raise AssertionError("mvfind ended while showing %r:\n%s" % (text, term.shown()))
        term.stream.feed(chunk)


work = tempfile.mkdtemp(prefix="mvfind_pty_")
try:
    fixtures = os.path.join(source, "tests", "tools", "mvfind", "fixtures")
    for name in os.listdir(fixtures):
        shutil.copy(os.path.join(fixtures, name), work)
    shutil.copy(os.path.join(source, "data", "vol-idx.xdf"), work)
    script = 'TERM=xterm; export TERM; stty -g > before; "%s"; echo $? > status; stty -g > after' % mvfind
    term = door_e2e.Terminal("/bin/sh", ["-c", script], "mvfind ended before showing", cwd=work)

    term.wait_for("<File search>")
    # The name is typed before its card is up: the card's form still gets every key.
    term.send("\rpkzip.exe\r")
    shown = term.wait_for("Zip archiver")
    assert " Enter Filenaame " in shown, shown
    assert "PKZIP.EXE" in shown and "42166" in shown, shown
    wait_gone(term, "Zip archiver")  # the five seconds are over
    term.send("\t\t\t\r")  # Exit
    term.wait_for_end()
    term.child.close()

    with open(os.path.join(work, "status")) as f:
        assert f.read().strip() == "0", "exit status"
    with open(os.path.join(work, "before")) as b, open(os.path.join(work, "after")) as a:
        assert b.read() == a.read(), "terminal modes not restored"
    left = [n for n in os.listdir(work) if n.upper().startswith("~LW~")]
    assert not left, "work file left: %s" % left

    # SIGTERM at the menu is ESC there: mvfind ends in order, the terminal restored.
    for name in ("status", "before", "after", "pid"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    script = ('TERM=xterm; export TERM; stty -g > before; sh -c \'echo $$ > pid; exec "%s"\'; echo $? > status; '
              'stty -g > after' % mvfind)
    term = door_e2e.Terminal("/bin/sh", ["-c", script], "mvfind ended before showing", cwd=work)
    term.wait_for("<File search>")
    with open(os.path.join(work, "pid")) as f:
        os.kill(int(f.read()), signal.SIGTERM)
    term.wait_for_end()
    term.child.close()
    with open(os.path.join(work, "status")) as f:
        assert f.read().strip() == "0", "exit status after SIGTERM"
    with open(os.path.join(work, "before")) as b, open(os.path.join(work, "after")) as a:
        assert b.read() == a.read(), "terminal modes not restored after SIGTERM"
    print("mvfind on a pseudo-terminal: ok")
finally:
    shutil.rmtree(work, ignore_errors=True)
