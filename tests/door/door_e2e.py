"""What the door's end-to-end scripts share: a scratch copy of the demo library, the caller's
terminal (pyte) fed from a child process, and the door's log."""
import contextlib
import os
import shutil
import tempfile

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
