#!/usr/bin/python3
"""The door started as Linux boards start doors, one way per run (the first argument names it):
on a pseudo-terminal with TERM set and standard error on it, on pipes, on a door32.sys telnet
socket, connected back to a port the board listens on, and on the loopback listener with a real
telnet client; and with a drop file in capitals with LF-only line ends, and one shorter than the
door reads. Each time the caller's first byte is the greeting's form feed and the whole session
(greeting, menu, help, leave) is byte for byte the recorded one; the door ends in order."""
import os
import re
import socket
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402
import pexpect  # noqa: E402

def prepare(work, case):
    if case == "lf-capitals":
        # A board on Linux writes Unix text, in capitals; the sysop's screens are Unix text too.
        for name in os.listdir(work):
            if name.endswith((".txt", ".sys", ".cfg")):
                path = os.path.join(work, name)
                with open(path, "rb") as f:
                    text = f.read().replace(b"\r\n", b"\n")
                os.remove(path)
                with open(os.path.join(work, name.upper() if name == "door.sys" else name), "wb") as f:
                    f.write(text)
    elif case == "short-drop-file":
        # Up to the time left (line 19): no screen length, protocol, birth date or daily limits.
        path = os.path.join(work, "door.sys")
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[:19]) + b"\r\n")


def run(door, work, case):
    """Runs the door for one caller the way `case` says; returns (session, exit status, stderr)."""
    headless = "--screen=headless:operator.txt"
    if case == "pty":
        env = dict(os.environ, TERM="xterm")
        child = pexpect.spawn(door, [], cwd=work, env=env, dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
        caller = door_e2e.Caller(door_e2e.fd_reader(child.child_fd), child.send)
        seen = door_e2e.session(caller)
        child.expect(pexpect.EOF)
        child.close()
        return seen, child.exitstatus, b""
    if case in ("pipes", "lf-capitals", "short-drop-file", "read-only"):
        extra = ["--drive=C:%s,ro" % work] if case == "read-only" else []
        proc = subprocess.Popen([door, headless] + extra, cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

        def send(b):
            proc.stdin.write(b)
            proc.stdin.flush()
        seen = door_e2e.session(door_e2e.Caller(door_e2e.fd_reader(proc.stdout.fileno()), send))
        return seen, proc.wait(timeout=door_e2e.TIMEOUT), proc.stderr.read()
    if case == "door32":
        board, caller_end = socket.socketpair()
        with open(os.path.join(work, "door32.sys"), "w") as f:
            f.write("2\r\n%d\r\n38400\r\nDemo BBS\r\n7\r\nDemo Caller\r\nDemo\r\n20\r\n60\r\n1\r\n1\r\n" % board.fileno())
        proc = subprocess.Popen([door, "--door32=door32.sys", headless], cwd=work, pass_fds=[board.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        board.close()
        seen = door_e2e.session(door_e2e.Caller(door_e2e.socket_reader(caller_end), caller_end.sendall,
                                                door_e2e.without_telnet_commands))
        caller_end.close()
        return seen, proc.wait(timeout=door_e2e.TIMEOUT), proc.stderr.read()
    if case == "connect-back":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        proc = subprocess.Popen([door, "--line=connect:127.0.0.1:%d" % port, headless], cwd=work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        listener.settimeout(door_e2e.TIMEOUT)
        conn, _ = listener.accept()
        listener.close()
        seen = door_e2e.session(door_e2e.Caller(door_e2e.socket_reader(conn), conn.sendall))
        conn.close()
        return seen, proc.wait(timeout=door_e2e.TIMEOUT), proc.stderr.read()
    if case == "telnet":
        proc = subprocess.Popen([door, "--line=listen:0", headless], cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        line = proc.stderr.readline().decode()
        m = re.search(r"waiting for a caller on 127\.0\.0\.1:(\d+)", line)
        assert m, "no listening port in %r" % line
        # The client's own terminal raw, so what it shows is exactly what it received.
        client = pexpect.spawn("/bin/sh", ["-c", "stty raw -echo; exec telnet 127.0.0.1 " + m.group(1)],
                               dimensions=(25, 80), timeout=door_e2e.TIMEOUT)

        def shown(raw):
            # The client's own lines come before the door's bytes and after them.
            start = raw.find(b"Escape character is '^]'.\n")
            raw = raw[start + len(b"Escape character is '^]'.\n"):] if start >= 0 else b""
            return raw.split(b"Connection closed by foreign host.")[0]
        seen = door_e2e.session(door_e2e.Caller(door_e2e.fd_reader(client.child_fd), client.send, shown))
        client.close()
        return seen, proc.wait(timeout=door_e2e.TIMEOUT), proc.stderr.read()
    raise SystemExit("unknown case " + case)


def serial_hangup(door, source):
    """A pseudo-terminal given as the serial device, whose other end closes at the menu: the door
    takes that as carrier loss and ends in order; the operator is told the line has no carrier
    signal."""
    with door_e2e.demo_library(source, "marvoth_serial_") as work:
        modem, port = os.openpty()
        proc = subprocess.Popen([door, "--line=serial:" + os.ttyname(port), "--screen=headless"], cwd=work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        read_modem, held = door_e2e.fd_reader(modem), [port]

        def read():
            chunk = read_modem()
            if chunk and held:
                os.close(held.pop())  # the door has the device open now
            return chunk
        caller = door_e2e.Caller(read, lambda b: os.write(modem, b))
        caller.wait_for(door_e2e.KEY_WAIT)
        caller.send(b" ")
        caller.wait_for(b"Minutes Left.")
        os.close(modem)
        assert proc.wait(timeout=door_e2e.TIMEOUT) == 0, "exit status"
        assert door_e2e.read_log(work).endswith(door_e2e.LOG_SEPARATOR)
        with open(os.path.join(work, "userinfo.dat"), "rb") as f:
            assert f.read().split(b"\r\n")[16:18] == [b"0", b"0"]
        with open(os.path.join(work, "marvoth.diag")) as f:
            assert "has no modem lines: no carrier signal" in f.read()
    print("door on a pseudo-terminal as its serial port, closed at the menu: ok")


def main():
    door, source, case = sys.argv[1], sys.argv[2], sys.argv[3]
    if case == "serial-hangup":
        return serial_hangup(door, source)
    with door_e2e.demo_library(source, "marvoth_board_") as work:
        prepare(work, case)
        seen, status, errors = run(door, work, case)
        # A drop file without line 20 says nothing of ANSI: the form feed goes alone.
        door_e2e.check_session(seen, source, ansi=case != "short-drop-file")
        assert status == 0, "exit status %r" % status
        notes = ""
        if os.path.exists(os.path.join(work, "marvoth.diag")):
            with open(os.path.join(work, "marvoth.diag")) as f:
                notes = f.read()
        if case == "read-only":
            # The door's drive is read-only: the caller saw nothing of it, the operator is told.
            assert not os.path.exists(os.path.join(work, "marvoth.log"))
            assert "marvoth.log cannot be written" in notes and "userinfo.dat cannot be written" in notes, notes
            assert b"marvoth.log cannot be written" in errors, errors
            print("door started by a board (%s): ok" % case)
            return
        log = door_e2e.read_log(work)
        assert log.endswith(door_e2e.LOG_SEPARATOR), log
        with open(os.path.join(work, "userinfo.dat"), "rb") as f:
            assert f.read().split(b"\r\n")[16:18] == [b"0", b"0"]
        if case == "pty":
            assert "the terminal is the caller's line" in notes, notes
        if case == "telnet":
            assert re.search(r"telnet caller: terminal \S+, window 80x25", notes), notes
            with open(os.path.join(work, "operator.txt")) as f:
                assert "telnet caller: terminal" in f.read(), "shown on the operator's screen too"
        if case == "lf-capitals":
            assert "DOOR.SYS has LF-only line ends" in notes and "logo.txt has LF-only" in notes, notes
            with open(os.path.join(work, "DOOR.SYS"), "rb") as f:
                assert b"\r" not in f.read(), "the board's drop file stays as it was"
        assert b"\x1b" not in errors, errors
    print("door started by a board (%s): ok" % case)


main()
