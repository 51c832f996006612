#!/usr/bin/python3
"""Runs every command of the sysop's guide (docs/sysop.md) as written, in a scratch place: the
install, the door directory, and each launch line with a caller of its kind, who gets the
recorded session byte for byte. A command in the guide that this script does not know fails it,
so the guide cannot drift from what is tested. `make build` is run by `make test` itself."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
source, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(source, "tests", "door"))
import door_e2e  # noqa: E402
import pexpect  # noqa: E402


def guide_commands():
    with open(os.path.join(source, "docs", "sysop.md")) as f:
        text = f.read()
    return [line for block in re.findall(r"```sh\n(.*?)```", text, re.S) for line in block.splitlines() if line]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def shell(command, env, **kw):
    return subprocess.Popen(["/bin/sh", "-c", command], env=env, **kw)


def run_plain(command, env, scratch):
    assert subprocess.run(["/bin/sh", "-c", command], env=env, cwd=scratch).returncode == 0, command


def fresh_door(env):
    """Each launch starts from the door directory as the guide sets it up."""
    door = env["DOOR"]
    for name in os.listdir(door):
        os.remove(os.path.join(door, name))
    for name in os.listdir(os.path.join(env["PREFIX"], "share", "marvoth", "sample")):
        shutil.copy(os.path.join(env["PREFIX"], "share", "marvoth", "sample", name), door)


def finish(seen, status, env):
    door_e2e.check_session(seen, source)
    assert status == 0, "exit status %r" % status
    assert door_e2e.read_log(env["DOOR"]).endswith(door_e2e.LOG_SEPARATOR)


def launch_stdio(command, env):
    child = pexpect.spawn("/bin/sh", ["-c", command], env=env, dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
    seen = door_e2e.session(door_e2e.Caller(door_e2e.fd_reader(child.child_fd), child.send))
    child.expect(pexpect.EOF)
    child.close()
    finish(seen, child.exitstatus, env)


def launch_door32(command, env):
    board, caller = socket.socketpair()
    with open(os.path.join(env["DOOR"], "door32.sys"), "w") as f:
        f.write("2\r\n%d\r\n38400\r\nDemo BBS\r\n7\r\nDemo Caller\r\nDemo\r\n20\r\n60\r\n1\r\n1\r\n" % board.fileno())
    proc = shell(command, env, pass_fds=[board.fileno()], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    board.close()
    seen = door_e2e.session(door_e2e.Caller(door_e2e.socket_reader(caller), caller.sendall,
                                            door_e2e.without_telnet_commands))
    caller.close()
    finish(seen, proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_connect(command, env):
    listener = socket.socket()
    listener.bind(("127.0.0.1", int(env["PORT"])))
    listener.listen(1)
    listener.settimeout(door_e2e.TIMEOUT)
    proc = shell(command, env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    conn, _ = listener.accept()
    listener.close()
    seen = door_e2e.session(door_e2e.Caller(door_e2e.socket_reader(conn), conn.sendall))
    conn.close()
    finish(seen, proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_serial(command, env):
    # A pseudo-terminal stands in for the port and the modem: the test holds the modem's side.
    modem, port = os.openpty()
    env = dict(env, SERIAL=os.ttyname(port))
    proc = shell(command, env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    read_modem = door_e2e.fd_reader(modem)
    held = [port]  # until the door has the device open, or the modem's side would read its end

    def read():
        chunk = read_modem()
        if chunk and held:
            os.close(held.pop())
        return chunk

    def send(b):
        os.write(modem, b)
    seen = door_e2e.session(door_e2e.Caller(read, send))
    os.close(modem)
    finish(seen, proc.wait(timeout=door_e2e.TIMEOUT), env)


def launch_listen(command, env, telnet_command):
    proc = shell(command, env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    line = proc.stderr.readline().decode()
    assert "waiting for a caller on 127.0.0.1:" + env["PORT"] in line, line
    # The client's own terminal raw, so what it shows is exactly what it received.
    client = pexpect.spawn("/bin/sh", ["-c", "stty raw -echo; exec " + telnet_command], env=env,
                           dimensions=(25, 80), timeout=door_e2e.TIMEOUT)
    banner = b"Escape character is '^]'.\n"

    def shown(raw):
        start = raw.find(banner)
        return raw[start + len(banner):].split(b"Connection closed by foreign host.")[0] if start >= 0 else b""
    seen = door_e2e.session(door_e2e.Caller(door_e2e.fd_reader(client.child_fd), client.send, shown))
    client.close()
    finish(seen, proc.wait(timeout=door_e2e.TIMEOUT), env)


def scan_disc(command, env):
    """mvscan on a small disc, CDROM made into CDIMAGE: the catalog and the category screen beside
    the sample's."""
    disc = os.path.join(env["CDROM"], "UTILS")
    os.makedirs(disc, exist_ok=True)
    with open(os.path.join(disc, "FILES.BBS"), "wb") as f:
        f.write(b"EDITOR.TXT  A small editor\r\n")
    with open(os.path.join(disc, "EDITOR.TXT"), "wb") as f:
        f.write(b"editor\r\n")
    subprocess.run(["genisoimage", "-quiet", "-o", env["CDIMAGE"], env["CDROM"]], check=True)
    run = subprocess.run(["/bin/sh", "-c", command], env=env, capture_output=True)
    assert run.returncode == 0, run.stderr
    assert b"1 cards added" in run.stderr, run.stderr
    with open(os.path.join(env["DOOR"], "category.new"), "rb") as f:
        assert b"01   \\UTILS" in f.read()


def main():
    commands = guide_commands()
    scratch = tempfile.mkdtemp(prefix="marvoth_guide_")
    try:
        os.symlink(build, os.path.join(scratch, "build"))
        env = dict(os.environ, PREFIX=os.path.join(scratch, "prefix"), DOOR=os.path.join(scratch, "door"),
                   CDROM=os.path.join(scratch, "cdrom"), CDIMAGE=os.path.join(scratch, "cd.iso"))
        env.pop("TERM", None)
        os.mkdir(env["CDROM"])
        subprocess.run(["genisoimage", "-quiet", "-o", env["CDIMAGE"], env["CDROM"]], check=True)
        ran = []
        pending_listen = None
        for command in commands:
            env["PORT"] = str(free_port())
            if command == "make build":
                ran.append(command)  # make test has run it
            elif command.startswith(("cmake --install", "mkdir ", "cp ")):
                run_plain(command, env, scratch)
                ran.append(command)
            elif "/bin/marvoth" in command:
                fresh_door(env)
                if "--door32=" in command:
                    launch_door32(command, env)
                elif "--line=connect:" in command:
                    launch_connect(command, env)
                elif "--line=serial:" in command:
                    launch_serial(command, env)
                elif "--line=listen:" in command:
                    pending_listen = command  # with the telnet command that follows it
                    continue
                elif "--line=" not in command:
                    launch_stdio(command, env)
                else:
                    raise AssertionError("a launch line this test does not know: " + command)
                ran.append(command)
            elif "/bin/mvscan" in command:
                scan_disc(command, env)
                ran.append(command)
            elif command.startswith("telnet ") and pending_listen:
                launch_listen(pending_listen, env, command)
                ran += [pending_listen, command]
                pending_listen = None
            else:
                raise AssertionError("a command in the guide this test does not run: " + command)
        assert ran == commands, "not every command ran: %r" % sorted(set(commands) - set(ran))
        for exe in ("marvoth", "cardfix", "mkxdf"):
            assert os.access(os.path.join(env["PREFIX"], "bin", exe), os.X_OK), exe
        print("sysop's guide: %d commands run" % len(ran))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
