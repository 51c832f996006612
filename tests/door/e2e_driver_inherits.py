#!/usr/bin/python3
"""What the protocol driver inherits from the door: a stand-in `sz` first on PATH reports its
descriptors, signal dispositions and environment, on each kind of caller line (a pseudo-terminal
on standard input and output, a board's socket by number, a telnet caller accepted, a
connection made back, a serial device) and with the ncurses operator screen. The door is
started as a careless board would: with SIGINT and SIGQUIT ignored and a setting of the
board's own in the environment. Each time the driver has 0, 1 and 2 only, no signal ignored or
blocked, and only the settings it needs."""
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree
door, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])  # then case names
sys.path.insert(0, os.path.join(source, "scripts"))
import door_e2e  # noqa: E402
import zcaller  # noqa: E402

mvconv = os.path.join(os.path.dirname(door), "mvconv")
REPORT = "driver-report.json"
STAND_IN = """#!/usr/bin/python3 -I
import json, os
fds = {}
for fd in range(4096):
    try:
        os.fstat(fd)
    except OSError:
        continue
    try:
        fds[fd] = os.readlink("/proc/self/fd/%d" % fd)
    except OSError:
        fds[fd] = "?"
with open("/proc/self/status") as f:
    status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
with open(os.path.join(os.getcwd(), "REPORT"), "w") as f:
    json.dump({"fds": fds, "ignored": int(status["SigIgn"], 16), "blocked": int(status["SigBlk"], 16),
               "env": sorted(os.environ)}, f)
""".replace("REPORT", REPORT)
# Python itself ignores these two at its start; 32 and 33 are the C library's own, which no
# program can set (a sanitizer's run time leaves them ignored) and which the library sets up
# itself in every program it starts.
PYTHON_IGNORES = (1 << (signal.SIGPIPE - 1)) | (1 << (signal.SIGXFSZ - 1)) | (1 << 31) | (1 << 32)
NEEDED = {"PATH", "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TZ", "TMPDIR"}


class SocketLine:
    """A caller on a plain socket (no telnet)."""

    def __init__(self, sock):
        self.sock, self.fd = sock, sock.fileno()

    def read(self):
        try:
            return self.sock.recv(65536) or None
        except OSError:
            return None

    def write(self, data):
        self.sock.sendall(data)


class ModemLine:
    """The caller's side of a pseudo-terminal the door opens as its serial device."""

    def __init__(self, fd):
        self.fd = fd

    def read(self):
        try:
            return os.read(self.fd, 65536) or None
        except OSError:
            return None

    def write(self, data):
        os.write(self.fd, data)


def headless(*extra):
    return [door, "--screen=headless:operator.txt", "--drive=D:cd,ro"] + list(extra)


def download(line):
    """Through the greeting to a ZMODEM download of one file by name, and out again."""
    caller = zcaller.Caller(line, "downloads")
    door_e2e.enter_menu(caller)
    door_e2e.zmodem_by_name(caller, "ALLBYTES.BIN")
    caller.wait_for("File transfer GOOD, Updating account!", timeout=60)
    caller.send("r")
    caller.wait_for("Thank you for visiting the library")


def run_stdio(work):
    line = zcaller.PtyLine(headless(), work)
    download(line)
    return line.wait()


def run_fd(work):
    board, caller = socket.socketpair()
    proc = subprocess.Popen(headless("--line=fd:%d" % board.fileno()), cwd=work, pass_fds=[board.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    board.close()
    download(SocketLine(caller))
    return proc.wait(timeout=30)


def run_listen(work):
    proc = subprocess.Popen(headless("--line=listen:0"), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"127\.0\.0\.1:(\d+)", proc.stderr.readline().decode())
    assert m, "the door did not say where it listens"
    download(zcaller.TelnetLine(int(m.group(1))))
    return proc.wait(timeout=30)


def run_connect(work):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    proc = subprocess.Popen(headless("--line=connect:127.0.0.1:%d" % listener.getsockname()[1]), cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listener.settimeout(30)
    conn, _ = listener.accept()
    listener.close()
    download(SocketLine(conn))
    return proc.wait(timeout=30)


def run_serial(work):
    modem, port = os.openpty()
    proc = subprocess.Popen(headless("--line=serial:" + os.ttyname(port)), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    download(ModemLine(modem))
    os.close(port)
    return proc.wait(timeout=30)


def run_ncurses(work):
    """The operator's screen on a terminal of its own (the door's controlling terminal), the
    caller on a board's socket."""
    import ptyprocess
    board, caller = socket.socketpair()
    os.set_inheritable(board.fileno(), True)
    argv = [door, "--screen=ncurses", "--drive=D:cd,ro", "--line=fd:%d" % board.fileno()]
    console = ptyprocess.PtyProcess.spawn(argv, cwd=work, env=dict(os.environ, TERM="xterm"),
                                          dimensions=(25, 80), pass_fds=[board.fileno()])
    board.close()
    ended, shown = threading.Event(), []

    def drain():  # the operator's terminal shows whatever it is sent
        while not ended.is_set():
            if select.select([console.fd], [], [], 0.1)[0]:
                try:
                    data = os.read(console.fd, 65536)
                except OSError:
                    return
                if not data:
                    return
                shown.append(data)
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        try:
            download(SocketLine(caller))
        except AssertionError:
            print("the operator's terminal showed", b"".join(shown)[-2000:])
            raise
        caller.close()
        for _ in range(300):
            if not console.isalive():
                break
            threading.Event().wait(0.1)
        return console.exitstatus if not console.isalive() else "still running"
    finally:
        ended.set()
        if console.isalive():
            console.kill(signal.SIGKILL)


CASES = {"stdio": run_stdio, "fd": run_fd, "listen": run_listen, "connect": run_connect, "serial": run_serial,
         "ncurses": run_ncurses}


def main():
    stand_in = tempfile.mkdtemp(prefix="marvoth_standin_")
    with open(os.path.join(stand_in, "sz"), "w") as f:
        f.write(STAND_IN)
    os.chmod(os.path.join(stand_in, "sz"), 0o755)
    # A board that ignores the keyboard's signals and has a setting of its own.
    os.environ["PATH"] = stand_in + ":" + os.environ["PATH"]
    os.environ["BOARD_SYSOP_PASSWORD"] = "not for the driver"
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)
    try:
        for name in sys.argv[3:] or list(CASES):
            with door_e2e.demo_library(source, "marvoth_inherit_") as work:
                door_e2e.cd_library(source, work, 0, mvconv)
                assert CASES[name](work) == 0, "exit status"
                with open(os.path.join(work, REPORT)) as f:
                    report = json.load(f)
                assert sorted(report["fds"]) == ["0", "1", "2"], "%s: the driver inherited %s" % (name, report["fds"])
                assert report["ignored"] & ~PYTHON_IGNORES == 0, "%s: ignored signals %x" % (name, report["ignored"])
                assert report["blocked"] == 0, "%s: blocked signals %x" % (name, report["blocked"])
                assert set(report["env"]) <= NEEDED, "%s: environment %s" % (name, report["env"])
                assert "PATH" in report["env"], report["env"]
                print("the driver on a %s line: descriptors 0, 1, 2 only; signals and environment clean" % name)
    finally:
        os.remove(os.path.join(stand_in, "sz"))
        os.rmdir(stand_in)


main()
