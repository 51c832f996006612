#!/usr/bin/python3
"""A caller's terminal program for the door: it shows the session in a terminal and receives
downloads with lrzsz's rz into a directory, starting rz when a ZMODEM header arrives, as terminal
programs do. The door is either a child on a pseudo-terminal or a telnet caller's TCP connection.

    zcaller.py DOWNLOADS DOOR [DOOR-ARGUMENTS...]     the door in this terminal, you the caller

The end-to-end tests drive the same classes through a script."""
import os
import select
import socket
import subprocess
import sys
import termios
import time
import tty

ZMODEM_START = b"**\x18B00"  # a ZRQINIT header: the sender is waiting for a receiver
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TTYPE, TTYPE_IS, TTYPE_SEND = 24, 0, 1


class PtyLine:
    """The door as a child on a pseudo-terminal: its standard input and output are the caller."""

    def __init__(self, argv, cwd):
        import pexpect
        self.child = pexpect.spawn(argv[0], argv[1:], cwd=cwd, dimensions=(25, 80), timeout=None)
        self.fd = self.child.child_fd

    def read(self):
        """Bytes from the door; None once the line has ended."""
        try:
            return os.read(self.fd, 65536) or None
        except OSError:
            return None

    def write(self, data):
        os.write(self.fd, data)

    def hang_up(self):
        self.child.close(force=False)

    def wait(self):
        self.child.expect(__import__("pexpect").EOF, timeout=60)
        self.child.close()
        return self.child.exitstatus


class TelnetLine:
    """A telnet connection to the door: commands answered and dropped, FFh doubled and undoubled;
    asked for its terminal type, it names `terminal`. With `rate`, a slow caller: it takes that
    many bytes a second from a small socket buffer, as a caller behind a slow modem and a telnet
    gateway does."""

    def __init__(self, port, terminal="xterm", rate=None, sock=None):
        """`sock`: a connection the caller has already (a socket a board hands to the door), in
        place of one to `port`."""
        self.terminal = terminal.encode()
        self.rate, self.next_read = rate, 0.0
        self.sock = sock or socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if rate:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
        if not sock:
            self.sock.connect(("127.0.0.1", port))
        self.fd = self.sock.fileno()
        self.pending = b""

    def recv(self):
        if not self.rate:
            return self.sock.recv(65536)
        time.sleep(max(0.0, self.next_read - time.time()))
        data = self.sock.recv(max(1, self.rate // 20))
        self.next_read = max(self.next_read, time.time() - 0.05) + len(data) / self.rate
        return data

    def read(self):
        try:
            data = self.recv()
        except OSError:
            return None
        if not data:
            return None
        data = self.pending + data
        out, reply, i = bytearray(), bytearray(), 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                break
            verb = data[i + 1]
            if verb == IAC:
                out.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    break
                # Agree to what the door offers or asks (binary, echo, suppress go-ahead).
                if verb == DO:
                    reply += bytes([IAC, WILL, data[i + 2]])
                elif verb == WILL:
                    reply += bytes([IAC, DO, data[i + 2]])
                i += 3
            elif verb == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                if data[i + 2:end] == bytes([TTYPE, TTYPE_SEND]):
                    reply += bytes([IAC, SB, TTYPE, TTYPE_IS]) + self.terminal + bytes([IAC, SE])
                i = end + 2
            else:
                i += 2
        self.pending = data[i:]
        if reply:
            self.sock.sendall(bytes(reply))
        return bytes(out)

    def write(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def hang_up(self):
        self.sock.close()


class Caller:
    """What the caller sees (fed to `show`, a callable taking bytes) and the downloads."""

    def __init__(self, line, downloads, show=None):
        self.line, self.downloads, self.show = line, downloads, show or (lambda data: None)
        self.seen = b""
        self.mark = 0  # where the next wait_for starts looking
        self.received = []  # one dict per rz run: exit status, seconds from its last byte to its end
        self.zmodem_stop_after = None  # a caller who hangs up after so many bytes of a download
        self.zmodem_midway = None  # (bytes, callable): called once, when a download has brought so many

    def pump(self, timeout=20.0, auto_zmodem=True):
        """Reads once from the door; runs rz when a ZMODEM download starts. False at the line's end."""
        ready, _, _ = select.select([self.line.fd], [], [], timeout)
        if not ready:
            return True
        data = self.line.read()
        if data is None:
            return False
        at = data.find(ZMODEM_START) if auto_zmodem else -1
        if at < 0:
            self.seen += data
            self.show(data)
            return True
        self.seen += data[:at]
        self.show(data[:at])
        self.receive(["rz", "--binary", "--quiet"], data[at:], self.zmodem_stop_after)
        return True

    def wait_for(self, text, timeout=30.0):
        """Reads until the door has sent `text` since the last wait; downloads on the way."""
        want = text.encode() if isinstance(text, str) else text
        start = self.mark
        deadline = time.time() + timeout
        while self.seen.find(want, start) < 0:
            if time.time() > deadline or not self.pump(max(0.1, deadline - time.time())):
                raise AssertionError("the door did not send %r; it sent lately %r" % (want, self.seen[-300:]))
        self.mark = self.seen.find(want, start) + len(want)

    def send(self, text):
        self.line.write(text.encode() if isinstance(text, str) else text)

    def receive(self, argv, first=b"", stop_after=None):
        """Runs a receiver on the line until it ends; `stop_after` bytes from the door end the
        relay early (a caller who hangs up in the middle). Returns rz's exit status."""
        os.makedirs(self.downloads, exist_ok=True)
        rz = subprocess.Popen(argv, cwd=self.downloads, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, bufsize=0)
        got, last = 0, time.time()
        pending = first
        while True:
            if pending:
                try:
                    rz.stdin.write(pending)
                except BrokenPipeError:
                    pass
                got += len(pending)
                last = time.time()
                pending = b""
                if self.zmodem_midway and got >= self.zmodem_midway[0]:
                    self.zmodem_midway, midway = None, self.zmodem_midway[1]
                    midway()
                if stop_after is not None and got >= stop_after:
                    rz.kill()
                    rz.wait()
                    self.received.append({"status": None, "stopped": True})
                    return None
            ready, _, _ = select.select([self.line.fd, rz.stdout], [], [], 0.05)
            if rz.stdout in ready:
                out = os.read(rz.stdout.fileno(), 65536)
                if not out:
                    break  # rz has gone
                self.line.write(out)
            if self.line.fd in ready:
                pending = self.line.read()
                if pending is None:
                    rz.kill()
                    break
        status = rz.wait()
        self.received.append({"status": status, "after_last_byte": time.time() - last})
        return status


def interactive(downloads, argv):
    """The door in this terminal: keys go to the door, its output to the screen, downloads to
    `downloads`."""
    line = PtyLine(argv, os.getcwd())
    caller = Caller(line, downloads, show=lambda data: (os.write(1, data)))
    keyboard = sys.stdin.fileno()
    saved = termios.tcgetattr(keyboard)
    tty.setraw(keyboard)
    try:
        while True:
            ready, _, _ = select.select([line.fd, keyboard], [], [])
            if keyboard in ready:
                key = os.read(keyboard, 1024)
                if not key:
                    break
                line.write(key)
            if line.fd in ready and not caller.pump(0):
                break
            for r in caller.received[-1:]:
                if r.get("shown") is None:
                    r["shown"] = True
                    os.write(1, ("\r\n[zcaller: received into %s, rz status %d]\r\n"
                                 % (downloads, r["status"])).encode())
    finally:
        termios.tcsetattr(keyboard, termios.TCSADRAIN, saved)
    return line.wait()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(interactive(sys.argv[1], sys.argv[2:]) or 0)
