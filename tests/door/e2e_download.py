#!/usr/bin/python3
"""Downloads end to end with lrzsz's rz as the caller's receiver, on the demo library with a
catalog that mvconv builds: a ZMODEM batch of three marked files (one with every byte value and
runs of FFh) over a pseudo-terminal, over a telnet socket, and over one to a UTF-8 terminal, a
YMODEM single file, and a caller who hangs up in the middle of a transfer. The files arrive whole, rz ends within 2 s of the last
byte, and userinfo.dat and the log say what was counted; a slow telnet reader is charged for
the file it got."""
import filecmp
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
door, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])  # then scenario names
sys.path.insert(0, os.path.join(source, "scripts"))
import door_e2e  # noqa: E402
import zcaller  # noqa: E402

mvconv = os.path.join(os.path.dirname(door), "mvconv")
BATCH = ["ALLBYTES.BIN", "BIG.BIN", "README.TXT"]
PROMPT = "[C]ontinue [M]ark [ESC] abort>_"


def library(work, big):
    door_e2e.cd_library(source, work, big, mvconv)


def door_args(*extra, drive="--drive=D:cd,ro"):
    return [door, "--screen=headless:operator.txt", drive] + list(extra)


def listen(work, *extra, rate=None):
    proc = subprocess.Popen(door_args("--line=listen:0", *extra), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"127\.0\.0\.1:(\d+)", proc.stderr.readline().decode())
    assert m, "the door did not say where it listens"
    return proc, zcaller.TelnetLine(int(m.group(1)), rate=rate)


enter = door_e2e.enter_menu


def received_whole(work, downloads, names):
    for name in names:
        got = [f for f in os.listdir(downloads) if f.lower() == name.lower()]
        assert got, "%s not received; downloads hold %s" % (name, os.listdir(downloads))
        assert filecmp.cmp(os.path.join(work, "cd", "DEMO", name), os.path.join(downloads, got[0]),
                           shallow=False), name + " differs"


def totals(work):
    with open(os.path.join(work, "userinfo.dat"), "rb") as f:
        lines = f.read().split(b"\r\n")
    return lines[16].decode(), lines[17].decode()


def batch(work, caller):
    """Marks the three files of the batch and downloads them with ZMODEM."""
    enter(caller)
    caller.send("t")
    caller.wait_for("zzz)")
    caller.send("demo\r")
    for number in ("1", "2", "3"):
        caller.wait_for(PROMPT)
        caller.send("m")
        caller.wait_for("Enter Index number >")
        caller.send(number + "\r")
    caller.wait_for(PROMPT)
    caller.send("\x1b")
    caller.wait_for("3 Files marked for download.")
    caller.send("d")
    caller.wait_for("Choose Your Batch Protocol: [Y]modem or [Z]modem")
    caller.send("z\r")
    caller.wait_for("File transfer GOOD, Updating account!", timeout=60)
    caller.send("r")
    caller.wait_for("Thank you for visiting the library")


def check_batch(work, caller, how):
    downloads = caller.downloads
    assert [r["status"] for r in caller.received] == [0], caller.received
    assert caller.received[0]["after_last_byte"] < 2, "rz ended %.1f s after the last byte" % \
        caller.received[0]["after_last_byte"]
    received_whole(work, downloads, BATCH)
    size = sum(os.path.getsize(os.path.join(work, "cd", "DEMO", n)) for n in BATCH)
    assert totals(work) == ("3", str(size // 1000)), totals(work)
    log = door_e2e.read_log(work)
    for name in BATCH:
        assert b"Demo Caller Downloaded D:\\DEMO\\" + name.encode() + b"\r\n" in log, log
    assert b"README.TXT\r\nDemo Caller Transfer GOOD\r\n" in log, log
    assert log.endswith(door_e2e.LOG_SEPARATOR), log
    print("ZMODEM batch over %s: ok (rz done %.2f s after the last byte)" % (how, caller.received[0]["after_last_byte"]))


BIG = 3000000


# A ZMODEM batch over a pseudo-terminal (the board forked the door on one).
def pty():
    with door_e2e.demo_library(source, "marvoth_dl_pty_") as work:
        library(work, BIG)
        line = zcaller.PtyLine(door_args(), work)
        caller = zcaller.Caller(line, os.path.join(work, "downloads"))
        batch(work, caller)
        assert line.wait() == 0, "exit status"
        check_batch(work, caller, "a pseudo-terminal")


# The batch again from the disc's ISO 9660 image: the sender gets the files under their DOS names.
def image():
    with door_e2e.demo_library(source, "marvoth_dl_image_") as work:
        library(work, BIG)
        line = zcaller.PtyLine(door_args(drive="--drive=D:cd.iso"), work)
        caller = zcaller.Caller(line, os.path.join(work, "downloads"))
        batch(work, caller)
        assert line.wait() == 0, "exit status"
        check_batch(work, caller, "a pseudo-terminal from a disc image")
        assert sorted(os.listdir(caller.downloads)) == BATCH, os.listdir(caller.downloads)


# The same over a telnet socket: FFh doubled on the way out.
def telnet():
    with door_e2e.demo_library(source, "marvoth_dl_telnet_") as work:
        library(work, BIG)
        proc, line = listen(work)
        try:
            caller = zcaller.Caller(line, os.path.join(work, "downloads"))
            batch(work, caller)
            assert proc.wait(timeout=30) == 0, "exit status"
            check_batch(work, caller, "telnet")
        finally:
            if proc.poll() is None:
                proc.kill()


# The same to a UTF-8 terminal: the door's text goes out as UTF-8, the driver's bytes as they are.
def utf8():
    with door_e2e.demo_library(source, "marvoth_dl_utf8_") as work:
        library(work, BIG)
        proc, line = listen(work, "--charset=utf-8")
        try:
            caller = zcaller.Caller(line, os.path.join(work, "downloads"))
            batch(work, caller)
            assert proc.wait(timeout=30) == 0, "exit status"
            check_batch(work, caller, "telnet to a UTF-8 terminal")
            with open(os.path.join(work, "marvoth.diag")) as f:
                assert "caller's terminal: form feed with ANSI clear, UTF-8" in f.read(), "the operator's notes"
        finally:
            if proc.poll() is None:
                proc.kill()


# One file by name with YMODEM: no header to wait for, the caller starts rz when told to.
def ymodem():
    with door_e2e.demo_library(source, "marvoth_dl_ymodem_") as work:
        library(work, 0)
        line = zcaller.PtyLine(door_args(), work)
        caller = zcaller.Caller(line, os.path.join(work, "downloads"))
        enter(caller)
        caller.send("d")
        caller.wait_for("Protocol: [Y]modem,[X]modem or [Z]modem")
        caller.send("y\r")
        caller.wait_for("Enter file name:")
        caller.send("allbytes.bin\r")
        caller.wait_for("Start your download!")
        assert caller.receive(["rz", "--ymodem", "--binary", "--quiet"]) == 0
        caller.wait_for("File transfer GOOD, Updating account!")
        caller.send("r")
        assert line.wait() == 0
        received_whole(work, caller.downloads, ["ALLBYTES.BIN"])
        assert totals(work) == ("1", "70"), totals(work)
        assert b"Demo Caller Downloaded allbytes.bin\r\n" in door_e2e.read_log(work)
        print("YMODEM single file: ok")


# A caller who hangs up in the middle: sz is stopped, nothing is charged, the door ends in order.
def hangup():
    with door_e2e.demo_library(source, "marvoth_dl_hangup_") as work:
        library(work, BIG)
        proc, line = listen(work)
        try:
            caller = zcaller.Caller(line, os.path.join(work, "downloads"))
            enter(caller)
            door_e2e.zmodem_by_name(caller, "BIG.BIN")
            caller.zmodem_stop_after = 200000
            caller.wait_for("Start your download!")
            while not caller.received:
                assert caller.pump(), "the line ended"
            assert caller.received[0].get("stopped"), caller.received
            line.hang_up()
            assert proc.wait(timeout=30) == 0, "exit status"
            assert totals(work) == ("0", "0"), totals(work)
            log = door_e2e.read_log(work)
            assert b"Demo Caller Downloaded BIG.BIN\r\n" in log and log.endswith(door_e2e.LOG_SEPARATOR), log
            assert re.search(rb"Downloaded BIG\.BIN\r\nDemo Caller Transfer failed, return code [1-9]\d*\r\n", log), log
            with open(os.path.join(work, "marvoth.diag"), "rb") as f:
                assert b"dsz.com: the caller hung up" in f.read(), "the operator's notes"
            print("hang-up in the middle of a transfer: ok")
        finally:
            if proc.poll() is None:
                proc.kill()


# A telnet caller whose receiver takes 900 bytes a second: the 70,000-byte file takes longer than
# the sender waits for its last answer, so only a sender held to the caller's pace gets through.
# The file and the charge agree: it arrives whole and is counted.
def slow_reader():
    with door_e2e.demo_library(source, "marvoth_dl_slow_") as work:
        library(work, 0)
        proc, line = listen(work, rate=900)
        try:
            caller = zcaller.Caller(line, os.path.join(work, "downloads"))
            enter(caller)
            door_e2e.zmodem_by_name(caller, "ALLBYTES.BIN")
            caller.wait_for("Start your download!")
            while not caller.received:
                assert caller.pump(), "the line ended"
            caller.wait_for("Updating account!")
            caller.send("r")
            assert proc.wait(timeout=30) == 0, "exit status"
            assert caller.received[0]["status"] == 0, caller.received
            received_whole(work, caller.downloads, ["ALLBYTES.BIN"])
            assert totals(work) == ("1", "70"), totals(work)
            print("a slow telnet reader: ok")
        finally:
            if proc.poll() is None:
                proc.kill()


SCENARIOS = {"pty": pty, "telnet": telnet, "utf8": utf8, "ymodem": ymodem, "hangup": hangup, "image": image,
             "slow-reader": slow_reader}
# One scenario by name (ctest runs them side by side), or all of them.
for name in sys.argv[3:] or list(SCENARIOS):
    SCENARIOS[name]()
