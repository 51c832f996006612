#!/usr/bin/python3
"""A library straight from a disc: mvscan builds the catalog and the category screen of a small
disc image (FILES.BBS, DESCRIPT.ION, an archive with FILE_ID.DIZ), then a caller on a
pseudo-terminal types a code the category screen shows, sees exactly that directory's files, marks
one and downloads it from the image with ZMODEM through lrzsz's rz.

    e2e_mvscan.py MARVOTH SOURCE"""
import filecmp
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
door, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(source, "scripts"))
sys.path.insert(0, os.path.join(source, "tests", "door"))
import door_e2e  # noqa: E402
import zcaller  # noqa: E402

mvscan = os.path.join(os.path.dirname(door), "mvscan")
PROMPT = "[C]ontinue [M]ark [ESC] abort>_"


def zip_with_diz(diz, payload):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("FILE_ID.DIZ", diz)
        z.writestr("PROGRAM.EXE", payload)
    return out.getvalue()


def make_disc(root):
    files = {
        "DESCRIPT.ION": b"GAMES Games for DOS\r\nUTILS Utilities\r\n",
        "GAMES/FILES.BBS": b"PACMAN.ZIP  [2] 4000 01-02-95 Pac-Man clone\r\n       | with sound\r\n"
                           b"TETRIS.ZIP  Falling blocks\r\n",
        "GAMES/PACMAN.ZIP": zip_with_diz(b"not this one", os.urandom(4000)),
        "GAMES/TETRIS.ZIP": zip_with_diz(b"nor this", os.urandom(3000)),
        "UTILS/EDITOR.ZIP": zip_with_diz(b"\x1b[1mACME\x1b[0m editor\r\n  for DOS\r\n", os.urandom(20000)),
        "UTILS/VIEWER.ZIP": zip_with_diz(b"A file viewer", os.urandom(5000)),
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main():
    with door_e2e.demo_library(source, "marvoth_mvscan_") as work:
        make_disc(os.path.join(work, "cd"))
        subprocess.run(["genisoimage", "-quiet", "-o", os.path.join(work, "cd.iso"), os.path.join(work, "cd")],
                       check=True)
        os.remove(os.path.join(work, "category.txt"))
        shutil.copy(os.path.join(source, "data", "vol-idx.xdf"), work)
        run = subprocess.run([mvscan, "--screen=headless", "--drive=D:cd.iso"], cwd=work, capture_output=True)
        said = run.stderr.decode()
        assert run.returncode == 0, said
        assert "mvscan: done: 4 files read, 4 cards added, 0 skipped" in said, said
        assert "2 from FILES.BBS, 0 from DESCRIPT.ION, 2 from the archives' FILE_ID.DIZ, 0 without" in said, said
        with open(os.path.join(work, "category.txt"), "rb") as f:
            screen = f.read().decode("latin-1")
        m = re.search(r"^\s+(\d+)\s+\\UTILS\s+Utilities\r$", screen, re.M)
        assert m, screen
        code = m.group(1)
        check = subprocess.run([os.path.join(os.path.dirname(door), "cardfix"), "--check"], cwd=work,
                               capture_output=True)
        assert check.returncode == 0, check.stdout + check.stderr

        line = zcaller.PtyLine([door, "--screen=headless:operator.txt", "--drive=D:cd.iso"], work)
        caller = zcaller.Caller(line, os.path.join(work, "downloads"))
        door_e2e.enter_menu(caller)
        caller.send("c")
        caller.wait_for("Enter Catagory Number.>_")
        shown = caller.seen[-2000:]
        assert b"\\UTILS" in shown and b"Utilities" in shown, shown
        caller.send(code + "\r")
        start = caller.mark
        caller.wait_for(PROMPT)
        listing = caller.seen[start:caller.mark]
        for name in (b"EDITOR.ZIP", b"VIEWER.ZIP"):
            assert name in listing, listing
        for name in (b"PACMAN.ZIP", b"TETRIS.ZIP"):
            assert name not in listing, listing
        assert b"ACME editor for DOS" in listing, listing
        caller.send("m")
        caller.wait_for("Enter Index number >")
        caller.send("1\r")
        caller.wait_for(PROMPT)
        caller.send("\x1b")
        caller.wait_for("1 Files marked for download.")
        caller.send("d")
        caller.wait_for("Choose Your Batch Protocol: [Y]modem or [Z]modem")
        caller.send("z\r")
        caller.wait_for("File transfer GOOD, Updating account!", timeout=60)
        caller.send("r")
        caller.wait_for("Thank you for visiting the library")
        assert line.wait() == 0, "exit status"
        assert [r["status"] for r in caller.received] == [0], caller.received
        got = os.path.join(work, "downloads", "EDITOR.ZIP")
        if not os.path.exists(got):
            got = os.path.join(work, "downloads", "editor.zip")
        assert filecmp.cmp(os.path.join(work, "cd", "UTILS", "EDITOR.ZIP"), got, shallow=False), "EDITOR.ZIP differs"
        print("mvscan's catalog: category %s lists \\UTILS, EDITOR.ZIP downloaded whole: ok" % code)


main()
