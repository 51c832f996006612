#!/usr/bin/python3
"""Makes the demo library's disc and catalog input in DEST: DEST/cd (the sample files of demo/cd
and ALLBYTES.BIN, every byte value and runs of FFh), DEST/cd.iso (an ISO 9660 image of DEST/cd,
the disc the demo serves), DEST/allfiles.txt (the file list mvconv reads: a header line, then one
line per file with its real size) and DEST/vol-idx.xdf.

    demo-cd.py DEST [BIG-FILE-BYTES]

With BIG-FILE-BYTES the disc also holds BIG.BIN of that size (the tests' long transfer)."""
import os
import random
import shutil
import subprocess
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DESCRIPTIONS = {
    "README.TXT": "Read me first: what this demo disc holds",
    "UTILS.TXT": "List of the demo utilities",
    "ALLBYTES.BIN": "Demo data: every byte value and FF runs",
    "BIG.BIN": "Demo data: a long random file",
}


def all_bytes():
    out = bytearray(range(256)) * 2
    for n in range(1, 65):
        out += b"\xff" * n + bytes([n])
    rng = random.Random(14)
    while len(out) < 70000:
        out += b"\xff" * rng.randrange(1, 9) if rng.random() < 0.2 else bytes([rng.randrange(256)])
    return bytes(out)


def main(dest, big=0):
    disc = os.path.join(dest, "cd", "DEMO")
    os.makedirs(disc, exist_ok=True)
    for name in os.listdir(os.path.join(top, "demo", "cd", "DEMO")):
        shutil.copy(os.path.join(top, "demo", "cd", "DEMO", name), disc)
    with open(os.path.join(disc, "ALLBYTES.BIN"), "wb") as f:
        f.write(all_bytes())
    if big:
        with open(os.path.join(disc, "BIG.BIN"), "wb") as f:
            f.write(random.Random(4).randbytes(big))
    # Header: "~!", the category, the directory; file lines: name, size, date, and the
    # description from column 32.
    lines = ["~! 01 DEMO"]
    for name in sorted(os.listdir(disc)):
        size = os.path.getsize(os.path.join(disc, name))
        lines.append(("%-12s %7d 12/21/26" % (name, size)).ljust(31) + DESCRIPTIONS.get(name, name))
    with open(os.path.join(dest, "allfiles.txt"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())
    shutil.copy(os.path.join(top, "data", "vol-idx.xdf"), dest)
    subprocess.run(["genisoimage", "-quiet", "-V", "MARVOTH_DEMO", "-o", os.path.join(dest, "cd.iso"),
                    os.path.join(dest, "cd")], check=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
