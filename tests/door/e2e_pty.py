#!/usr/bin/python3
"""The door end to end on a real pseudo-terminal: the caller's terminal emulator (pyte) reads the
screen while the door runs on standard input/output, as a board that forks doors on a pty has it.
Greeting, menu, help, leave; exit status 0 and the terminal's modes as they were before."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402

door, source = sys.argv[1], sys.argv[2]
with door_e2e.demo_library(source, "marvoth_pty_") as work:
    script = ('stty -g > before; "%s" --screen=headless:operator.txt; echo $? > status; stty -g > after'
              % door)
    term = door_e2e.Terminal("/bin/sh", ["-c", script], "door ended before showing", cwd=work)

    shown = door_e2e.enter(term)
    assert "60 Minutes Left." in shown or "59 Minutes Left." in shown, shown
    door_e2e.help_then_leave(term)
    shown = term.wait_for_end()
    assert "Thank you for visiting the library" in shown, shown
    term.child.close()

    with open(os.path.join(work, "status")) as f:
        assert f.read().strip() == "0", "exit status"
    with open(os.path.join(work, "before")) as b, open(os.path.join(work, "after")) as a:
        assert b.read() == a.read(), "terminal modes not restored"
    log = door_e2e.read_log(work)
    assert log.startswith(b"Demo Caller Entered Marvoth at  "), log
    assert log.endswith(door_e2e.LOG_SEPARATOR), log
    print("door on a pseudo-terminal: ok")
