#!/usr/bin/python3
"""SIGHUP to the real door on a pseudo-terminal, as a board sends it when its caller hangs up, in
several states: the greeting's key wait, the page prompt of a search, the file name lookup, and
the middle of a ZMODEM download to lrzsz's rz. Each time the door ends in order: exit status 0,
the log entry closed, userinfo.dat with the session's totals, no work file of the catalog and
no sender left. Prints how long each took from the signal to the door's end."""
import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
door, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])  # then state names
sys.path.insert(0, os.path.join(source, "scripts"))
import door_e2e  # noqa: E402
import zcaller  # noqa: E402

mvconv = os.path.join(os.path.dirname(door), "mvconv")
PAGE_PROMPT = "[C]ontinue [M]ark [ESC] abort>_"
# The door is never this slow to end; the figure printed is what it took.
ENDS_WITHIN = 20


enter = door_e2e.enter_menu


def greeting(caller, hang_up):
    caller.wait_for("Type Any Key to continue.")
    hang_up()


def page_prompt(caller, hang_up):
    enter(caller)
    caller.send("t")
    caller.wait_for("zzz)")
    caller.send("demo\r")
    caller.wait_for(PAGE_PROMPT)
    hang_up()


def file_name_lookup(caller, hang_up):
    enter(caller)
    caller.send("f")
    caller.wait_for("Enter File Name:")
    caller.send("READ")  # half typed
    hang_up()


def transfer(caller, hang_up):
    enter(caller)
    door_e2e.zmodem_by_name(caller, "BIG.BIN")
    caller.zmodem_midway = (200000, hang_up)
    caller.wait_for("Start your download!")
    while not caller.received:
        assert caller.pump(), "the line ended before the download"
    assert caller.received[0]["status"] != 0, caller.received


STATES = {"greeting": greeting, "page-prompt": page_prompt, "file-name-lookup": file_name_lookup,
          "transfer": transfer}


def processes_in(work):
    """Processes whose current directory lies in `work` (a sender the door left running)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/cwd" % pid).startswith(work):
                found.append(pid)
        except OSError:
            pass
    return found


def run(name):
    with door_e2e.demo_library(source, "marvoth_hup_") as work:
        door_e2e.cd_library(source, work, 3000000 if name == "transfer" else 0, mvconv)
        line = zcaller.PtyLine([door, "--screen=headless:operator.txt", "--drive=D:cd,ro"], work)
        caller = zcaller.Caller(line, os.path.join(work, "downloads"))
        sent = []

        def hang_up():
            sent.append(time.time())
            os.kill(line.child.pid, signal.SIGHUP)

        try:
            STATES[name](caller, hang_up)
            assert sent, "never hung up"
            while caller.pump(0.2):  # what the door sends after the signal goes nowhere
                assert time.time() - sent[0] < ENDS_WITHIN, "the door is still on"
            status = line.wait()
            took = time.time() - sent[0]
        finally:
            if line.child.isalive():
                line.child.kill(signal.SIGKILL)
        assert status == 0, "exit status %r" % status
        log = door_e2e.read_log(work)
        assert log.endswith(door_e2e.LOG_SEPARATOR), log[-200:]
        with open(os.path.join(work, "userinfo.dat"), "rb") as f:
            assert f.read().split(b"\r\n")[16:18] == [b"0", b"0"], "the session's totals"
        left = [n for n in os.listdir(work) if n.lower().startswith("~lw~")]
        assert not left, "work files left: %s" % left
        assert not processes_in(work), "processes left in %s" % work
        if name == "transfer":
            with open(os.path.join(work, "marvoth.diag"), "rb") as f:
                assert b"dsz.com: the caller hung up" in f.read(), "the operator's notes"
        print("SIGHUP at %s: ok, the door ended %.2f s after the signal" % (name, took))


for state in sys.argv[3:] or list(STATES):
    run(state)
