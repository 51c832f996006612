"""What the door's end-to-end scripts share: a scratch copy of the demo library, the caller's
terminal (pyte) fed from a child process, the door's log, and a caller on the raw line as a board
hands it over, with the recorded session to compare against."""
import contextlib
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

import pexpect
import pyte

# How the door closes each visit in its log.
LOG_SEPARATOR = b"-" * 49 + b"\r\n"


@contextlib.contextmanager
def demo_library(source, prefix):
    """A scratch directory holding a copy of the demo library; removed with all in it afterwards."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        for name in os.listdir(os.path.join(source, "demo")):
            if os.path.isfile(os.path.join(source, "demo", name)):
                shutil.copy(os.path.join(source, "demo", name), work)
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cd_library(source, work, big, mvconv):
    """The demo disc in WORK/cd (with BIG.BIN of `big` bytes when not 0) and its catalog, which
    mvconv builds from the disc's file list."""
    subprocess.check_call([sys.executable, os.path.join(source, "scripts", "demo-cd.py"), work, str(big)])
    subprocess.check_call([mvconv, "--screen=headless"], cwd=work, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)


def enter_menu(caller):
    """A zcaller caller through the greeting to the main menu."""
    caller.wait_for("Type Any Key to continue.")
    caller.send(" ")
    caller.wait_for("Minutes Left.")


def zmodem_by_name(caller, name):
    """From the main menu: a ZMODEM download of one file by name, up to the driver's start."""
    caller.send("d")
    caller.wait_for("[Z]modem")
    caller.send("z\r")
    caller.wait_for("Enter file name:")
    caller.send(name + "\r")


def read_log(work):
    with open(os.path.join(work, "marvoth.log"), "rb") as f:
        return f.read()


class Terminal:
    """The caller's 80x25 terminal on `command` run under a pseudo-terminal. `ended` starts the
    message for a child that ends before the awaited text shows."""

    def __init__(self, command, args, ended, cwd=None):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn(command, args, cwd=cwd, dimensions=(25, 80), timeout=20)
        self.ended = ended
        self.seen = b""

    def send(self, text):
        self.child.send(text)

    def shown(self):
        return "\n".join(self.screen.display)

    def wait_for(self, text, times=1):
        """Feeds the emulator until the child has sent `text` so many times; the screen then."""
        while True:
            shown = self.shown()
            if self.seen.count(text.encode()) >= times and text in shown:
                return shown
            try:
                chunk = self.child.read_nonblocking(4096, timeout=20)
            except pexpect.EOF:
                raise AssertionError("%s %r; screen:\n%s" % (self.ended, text, shown))
            self.seen += chunk
            self.stream.feed(chunk)

    def wait_for_end(self):
        """Waits for the child to end, feeding the emulator what it sent last; the screen then."""
        self.child.expect(pexpect.EOF)
        self.stream.feed(self.child.before or b"")
        return self.shown()


def enter(term):
    """Greeting, then a key: the main menu's screen."""
    term.wait_for("Marvoth CD-ROM File Library")
    term.wait_for("Type Any Key to continue.")
    term.send(" ")
    shown = term.wait_for("Minutes Left.")
    assert "Main Menu" in shown, shown
    return shown


def help_then_leave(term):
    """Help from the menu, and leave."""
    term.send("h")
    term.wait_for("How the library works")
    term.wait_for("Type Any Key to continue.", 2)
    # The key that ends the key wait is the next command.
    term.send("r")


# --- a caller on the raw line, as a board hands it over ---------------------------------------

KEY_WAIT = b"Type Any Key to continue."
TIMEOUT = 30


def normalized(session):
    """The session with its minutes left as recorded: a slow run may start a minute later."""
    return re.sub(rb"\d+ Minutes Left\.", b"60 Minutes Left.", session)


def without_telnet_commands(data):
    """What a telnet caller's terminal shows: IAC sequences taken out, IAC IAC one FFh."""
    out, i = bytearray(), 0
    while i < len(data):
        b = data[i]
        if b != 0xFF:
            out.append(b)
            i += 1
        elif i + 1 < len(data) and data[i + 1] == 0xFF:
            out.append(0xFF)
            i += 2
        elif i + 1 < len(data) and data[i + 1] == 250:  # subnegotiation up to IAC SE
            end = data.find(b"\xff\xf0", i)
            i = len(data) if end < 0 else end + 2
        elif i + 1 < len(data) and data[i + 1] >= 251:
            i += 3
        else:
            i += 2
    return bytes(out)


class Caller:
    """The caller's side of the line: `read()` gives what has arrived (b"" at the end), `send()`."""

    def __init__(self, read, send, decode=lambda b: b):
        self._read, self._send, self._decode = read, send, decode
        self.raw = b""
        self.ended = False

    @property
    def seen(self):
        return self._decode(self.raw)

    def wait_for(self, text, times=1):
        end = time.time() + TIMEOUT
        while self.seen.count(text) < times:
            assert not self.ended, "line ended before %r; got %r" % (text, self.seen[-300:])
            assert time.time() < end, "no %r in %r" % (text, self.seen[-300:])
            self.more()

    def more(self):
        chunk = self._read()
        if chunk is None:
            return
        if not chunk:
            self.ended = True
        self.raw += chunk

    def wait_for_end(self):
        end = time.time() + TIMEOUT
        while not self.ended:
            assert time.time() < end, "line still open"
            self.more()

    def send(self, b):
        self._send(b)


def fd_reader(fd):
    def read():
        if not select.select([fd], [], [], 0.2)[0]:
            return None
        try:
            return os.read(fd, 4096)
        except OSError:  # EIO: the pseudo-terminal's other side has gone
            return b""
    return read


def socket_reader(sock):
    def read():
        if not select.select([sock], [], [], 0.2)[0]:
            return None
        try:
            return sock.recv(4096)
        except ConnectionResetError:
            return b""
    return read


def session(caller):
    """Greeting, a key, help, leave: what the door sent, from its first byte."""
    caller.wait_for(KEY_WAIT)
    caller.send(b" ")
    caller.wait_for(b"Minutes Left.")
    caller.send(b"h")
    caller.wait_for(KEY_WAIT, 2)
    caller.send(b"r")
    caller.wait_for_end()
    return caller.seen


# What follows every form feed on a terminal that takes ANSI (door.sys line 20 says GR).
ANSI_CLEAR = b"\x1b[2J\x1b[H"


def check_session(seen, source, ansi=True):
    """The caller's first byte is the greeting's form feed and the session is the recorded one,
    each form feed with the ANSI clear after it when `ansi`."""
    assert seen[:1] == b"\x0c", "first byte %r, then %r" % (seen[:1], seen[:200])
    with open(os.path.join(source, "tests", "door", "fixtures", "demo_session.bin"), "rb") as f:
        recorded = f.read()
    if ansi:
        recorded = recorded.replace(b"\x0c", b"\x0c" + ANSI_CLEAR)
    got = normalized(seen)
    if got != recorded:
        at = next((i for i, (a, b) in enumerate(zip(got, recorded)) if a != b), min(len(got), len(recorded)))
        raise AssertionError("session differs at byte %d: got %r, recorded %r"
                             % (at, got[max(0, at - 40):at + 40], recorded[max(0, at - 40):at + 40]))
