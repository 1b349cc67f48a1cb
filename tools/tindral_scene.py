#!/usr/bin/env python3
"""Draws what a displayio program shows, without a panel.

Runs PROGRAM under tindral-run and writes the displayio.Group the program
leaves in its global `root` (or --group NAME) as a PNG, drawn the way an
upright 16-bit panel of --size WxH (320x240) would show it. --zoom N
enlarges each pixel to N x N (needs Pillow) so small scenes can be looked at.

    tools/tindral_scene.py code.py scene.png --size 128x64 --zoom 4
"""
import argparse
import os
import pathlib
import subprocess
import sys

BUILD = pathlib.Path(os.environ.get("TINDRAL_BUILD", pathlib.Path(__file__).resolve().parents[1] / "build"))


def render(program, png, group="root", size="320x240", runner=None):
    """Runs the program and writes its picture; answers tindral-run's result."""
    program = pathlib.Path(program).resolve()
    cmd = [str(runner or BUILD / "tindral-run"), "--png", str(pathlib.Path(png).resolve()), "--png-group", group,
           "--png-size", size, program.name]
    return subprocess.run(cmd, cwd=program.parent, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def zoom(png, factor):
    from PIL import Image
    with Image.open(png) as im:
        big = im.resize((im.width * factor, im.height * factor), Image.NEAREST)
    big.save(png)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("png")
    ap.add_argument("--group", default="root", help="the global holding the root group")
    ap.add_argument("--size", default="320x240", help="the panel's WIDTHxHEIGHT")
    ap.add_argument("--zoom", type=int, default=1)
    ap.add_argument("--runner", help="the tindral-run to use")
    args = ap.parse_args()
    p = render(args.program, args.png, args.group, args.size, args.runner)
    sys.stdout.write(p.stdout)
    sys.stderr.write(p.stderr)
    if p.returncode == 0 and args.zoom > 1:
        zoom(args.png, args.zoom)
    return p.returncode


if __name__ == "__main__":
    sys.exit(main())
