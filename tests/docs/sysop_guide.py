#!/usr/bin/python3
"""Runs every command of the sysop's guide (docs/sysop.md) as written, in a scratch place: the
install, the catalog, the door directory, then each launch line and the wrapper script with a
caller of its kind, who lists a category and downloads a file with lrzsz's rz, as a caller's
terminal program does. Every launch line must map the CD drive, and the process the board
started must be the door itself. A command in the guide that this script does not know fails
it, so the guide cannot drift from what is tested. `make build` is run by `make test` itself."""
import filecmp
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
source, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(source, "tests", "door"))
sys.path.insert(0, os.path.join(source, "scripts"))
import door_e2e  # noqa: E402
import pexpect  # noqa: E402
import zcaller  # noqa: E402

DOWNLOAD = "ALLBYTES.BIN"  # every byte value and runs of FFh: the line must carry all of them
PROMPT = "[C]ontinue [M]ark [ESC] abort>_"


def guide_items():
    """The guide's shell blocks in order: a block that starts with #! is one script, any other
    block a command per line."""
    with open(os.path.join(source, "docs", "sysop.md")) as f:
        text = f.read()
    items = []
    for block in re.findall(r"```sh\n(.*?)```", text, re.S):
        if block.startswith("#!"):
            items.append(("script", block))
        else:
            items += [("command", line) for line in block.splitlines() if line]
    return items


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# --- the disc and its lists ---------------------------------------------------------------------

def make_disc(scratch, env):
    """The demo disc as a directory and as an ISO 9660 image, with its file list in both builders'
    forms (mvconv's allfiles.txt; mvbuild's volindex.cat with its lidx.def)."""
    disc = os.path.join(scratch, "disc")
    subprocess.check_call([sys.executable, os.path.join(source, "scripts", "demo-cd.py"), disc])
    env.update(CDROM=os.path.join(disc, "cd"), CDIMAGE=os.path.join(scratch, "disc.iso"),
               FILELIST=os.path.join(disc, "allfiles.txt"), VOLUMELIST=os.path.join(disc, "volindex.cat"),
               DIRLIST=os.path.join(disc, "lidx.def"))
    # A second directory with a FILES.BBS, as discs have them: mvscan's second category.
    os.mkdir(os.path.join(env["CDROM"], "UTILS"))
    with open(os.path.join(env["CDROM"], "UTILS", "FILES.BBS"), "wb") as f:
        f.write(b"EDITOR.TXT  A small editor\r\n")
    with open(os.path.join(env["CDROM"], "UTILS", "EDITOR.TXT"), "wb") as f:
        f.write(b"editor\r\n")
    subprocess.check_call(["genisoimage", "-quiet", "-o", env["CDIMAGE"], env["CDROM"]])
    lines = []
    for name in sorted(os.listdir(os.path.join(env["CDROM"], "DEMO"))):
        size = os.path.getsize(os.path.join(env["CDROM"], "DEMO", name))
        line = ("%-12s %9d" % (name, size)).ljust(23) + "12/21/26" + ("Demo file " + name).ljust(46) + "01"
        lines.append(line)
    with open(env["VOLUMELIST"], "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())
    with open(env["DIRLIST"], "wb") as f:
        f.write(b"01 DEMO\r\n02 ZZZZ\r\n")


# --- the caller's side of each kind of line, as zcaller's Caller reads and writes it -----------

class FdLine:
    """A pseudo-terminal's side: the caller's terminal of a board that forks the door on one, the
    modem's side of a serial port, or the telnet client's terminal. `after_first_read` runs once."""

    def __init__(self, fd, after_first_read=None):
        self.fd, self.after_first_read = fd, after_first_read

    def read(self):
        try:
            data = os.read(self.fd, 65536) or None
        except OSError:  # EIO: the other side has gone
            data = None
        if data and self.after_first_read:
            self.after_first_read, then = None, self.after_first_read
            then()
        return data

    def write(self, data):
        os.write(self.fd, data)


class SocketLine:
    """A plain TCP connection (a board's port the door connects back to)."""

    def __init__(self, sock):
        self.sock, self.fd = sock, sock.fileno()

    def read(self):
        try:
            return self.sock.recv(65536) or None
        except OSError:
            return None

    def write(self, data):
        self.sock.sendall(data)


# --- one visit: a category listed, a file downloaded --------------------------------------------

def visit(line, env, started):
    """The caller's session on `line`: the greeting, the demo disc's category from the category
    screen, ALLBYTES.BIN by ZMODEM, and leave. `started` is the process the board started: it
    must be the door itself (exec), not a shell waiting for it."""
    caller = zcaller.Caller(line, os.path.join(env["DOOR"], "downloads.test"))
    caller.wait_for("Type Any Key to continue.")
    with open("/proc/%d/cmdline" % started, "rb") as f:
        argv = f.read().split(b"\0")
    assert any(a.endswith(b"/bin/marvoth") for a in argv), "the board's process is %r, not the door" % argv
    caller.send(" ")
    caller.wait_for("Minutes Left.")
    caller.send("c")
    caller.wait_for("01   \\DEMO")  # the category screen mvscan wrote
    caller.wait_for("Enter Catagory Number.>")
    caller.send("01\r")
    caller.wait_for(PROMPT)
    assert b"README.TXT" in caller.seen, "the category lists %r" % caller.seen[-400:]
    caller.send("\x1b")
    caller.wait_for("Minutes Left.")
    caller.send("d")
    caller.wait_for("[Z]modem")
    caller.send("z\r")
    caller.wait_for("Enter file name:")
    caller.send(DOWNLOAD + "\r")
    caller.wait_for("File transfer GOOD", timeout=60)
    caller.send("r")
    deadline = time.time() + door_e2e.TIMEOUT
    while caller.pump(1.0):
        assert time.time() < deadline, "the line is still open after the goodbye"
    assert [r["status"] for r in caller.received] == [0], "rz: %r" % caller.received
    assert filecmp.cmp(os.path.join(env["CDROM"], "DEMO", DOWNLOAD),
                       os.path.join(caller.downloads, DOWNLOAD), shallow=False), DOWNLOAD + " differs"


def check_door(status, env):
    """The door's exit status reached the board, and it counted the download."""
    assert status == 0, "exit status %r" % status
    with open(os.path.join(env["DOOR"], "userinfo.dat"), "rb") as f:
        assert f.read().split(b"\r\n")[16] == b"1", "userinfo.dat does not count the download"
    log = door_e2e.read_log(env["DOOR"])
    assert b"Downloaded " + DOWNLOAD.encode() + b"\r\n" in log and b" Transfer GOOD\r\n" in log, log
    assert log.endswith(door_e2e.LOG_SEPARATOR), log


def launch_stdio(command, env):
    child = pexpect.spawn("/bin/sh", ["-c", command], env=env, dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
    visit(FdLine(child.child_fd), env, child.pid)
    child.expect(pexpect.EOF)
    child.close()
    check_door(child.exitstatus, env)


def launch_script(script, env, scratch):
    """The wrapper script as the board runs it: its own program, on the caller's terminal."""
    path = os.path.join(scratch, "node.sh")
    with open(path, "w") as f:
        f.write(script)
    os.chmod(path, 0o755)
    child = pexpect.spawn(path, [], env=env, dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
    visit(FdLine(child.child_fd), env, child.pid)
    child.expect(pexpect.EOF)
    child.close()
    check_door(child.exitstatus, env)


def launch_door32(command, env):
    board, caller = socket.socketpair()
    with open(os.path.join(env["DOOR"], "door32.sys"), "w") as f:
        f.write("2\r\n%d\r\n38400\r\nDemo BBS\r\n7\r\nDemo Caller\r\nDemo\r\n20\r\n60\r\n1\r\n1\r\n" % board.fileno())
    proc = subprocess.Popen(["/bin/sh", "-c", command], env=env, pass_fds=[board.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    board.close()
    visit(zcaller.TelnetLine(None, sock=caller), env, proc.pid)
    caller.close()
    check_door(proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_connect(command, env):
    listener = socket.socket()
    listener.bind(("127.0.0.1", int(env["PORT"])))
    listener.listen(1)
    listener.settimeout(door_e2e.TIMEOUT)
    proc = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    conn, _ = listener.accept()
    listener.close()
    visit(SocketLine(conn), env, proc.pid)
    conn.close()
    check_door(proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_serial(command, env):
    # A pseudo-terminal stands in for the port and the modem: the test holds the modem's side,
    # and the port's side until the door has the device open (or the modem's side reads its end).
    modem, port = os.openpty()
    env = dict(env, SERIAL=os.ttyname(port))
    proc = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    visit(FdLine(modem, lambda: os.close(port)), env, proc.pid)
    os.close(modem)
    check_door(proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_listen(command, env, telnet_command):
    proc = subprocess.Popen(["/bin/sh", "-c", command], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    said = proc.stderr.readline().decode()
    assert "waiting for a caller on 127.0.0.1:" + env["PORT"] in said, said
    # The client's own terminal raw, so that rz on it gets exactly what the client received.
    client = pexpect.spawn("/bin/sh", ["-c", "stty raw -echo; exec " + telnet_command], env=env,
                           dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
    visit(FdLine(client.child_fd), env, proc.pid)
    client.close()
    check_door(proc.wait(timeout=door_e2e.TIMEOUT), env)


# --- the guide, command by command --------------------------------------------------------------

class DoorDirectory:
    """The door directory as the guide's commands leave it before the first launch; each launch
    starts from it again (a fresh userinfo.dat and log, no earlier downloads)."""

    def __init__(self, door):
        self.door, self.files = door, None

    def fresh(self):
        if self.files is None:
            self.files = {}
            for name in os.listdir(self.door):
                with open(os.path.join(self.door, name), "rb") as f:
                    self.files[name] = f.read()
            assert "vol-idx.crd" in self.files, "the guide's commands leave no catalog in the door directory"
        shutil.rmtree(self.door)
        os.mkdir(self.door)
        for name, data in self.files.items():
            with open(os.path.join(self.door, name), "wb") as f:
                f.write(data)


def run_plain(command, env, scratch):
    done = subprocess.run(["/bin/sh", "-c", command], env=env, cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert done.returncode == 0, "%s: exit status %d\n%s" % (command, done.returncode, done.stdout.decode(errors="replace"))


def launch(command, env):
    assert "--drive=D:" in command, "a launch line without the CD drive: " + command
    if "--door32=" in command:
        launch_door32(command, env)
    elif "--line=connect:" in command:
        launch_connect(command, env)
    elif "--line=serial:" in command:
        launch_serial(command, env)
    elif "--line=" not in command:
        launch_stdio(command, env)
    else:
        raise AssertionError("a launch line this test does not know: " + command)


PLAIN = ("cmake --install", "mkdir ", "cp ", "ln ")
TOOLS = ("/bin/mvconv", "/bin/mvbuild", "/bin/mvscan", "/bin/cardfix")


def main():
    items = guide_items()
    scratch = tempfile.mkdtemp(prefix="marvoth_guide_")
    try:
        os.symlink(build, os.path.join(scratch, "build"))
        env = dict(os.environ, PREFIX=os.path.join(scratch, "prefix"), DOOR=os.path.join(scratch, "door"),
                   CATALOG=os.path.join(scratch, "catalog"))
        env.pop("TERM", None)
        make_disc(scratch, env)
        door = DoorDirectory(env["DOOR"])
        ran, launches = [], 0
        pending_listen = None
        for kind, item in items:
            env["PORT"] = str(free_port())
            if kind == "script":
                door.fresh()
                launch_script(item, env, scratch)
                launches += 1
            elif item == "make build":
                pass  # make test has run it
            elif item.startswith(PLAIN) or any(tool in item for tool in TOOLS):
                run_plain(item, env, scratch)
            elif "/bin/marvoth" in item and "--line=listen:" in item:
                assert "--drive=D:" in item, "a launch line without the CD drive: " + item
                pending_listen = item  # with the telnet command that follows it
                continue
            elif "/bin/marvoth" in item:
                door.fresh()
                launch(item, env)
                launches += 1
            elif item.startswith("telnet ") and pending_listen:
                door.fresh()
                launch_listen(pending_listen, env, item)
                ran.append(pending_listen)
                pending_listen = None
                launches += 1
            else:
                raise AssertionError("a command in the guide this test does not run: " + item)
            ran.append(item)
        assert ran == [item for _, item in items], "not every command ran"
        print("sysop's guide: %d commands run, a download through each of its %d launches" % (len(ran), launches))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
