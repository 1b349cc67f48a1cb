"""gifio on the simulated board as a person uses it: a GIF copied onto the
drive is played by code.py into a Bitmap, frame by frame, and each frame is
recorded again through GifWriter onto the drive (boot.py hands the drive to
Python). The frames are judged against Pillow's reading of the original, the
recording against giflib's reading of it."""
import binascii
import io

import pytest

from gif_support import giflib_read, pillow_frames
from sim_board import PROMPT, board_at_prompt
from test_lib_gifio import PLAYER_FILES, W, H, codes_of, rgb565_be

CODE = """\
import gifio, displayio, binascii
g = gifio.OnDiskGif("/anim.gif")
rec = gifio.GifWriter("/rec.gif", g.width, g.height, displayio.Colorspace.RGB565_SWAPPED, loop=False)
for n in range(g.frame_count):
    delay = g.next_frame()
    rec.add_frame(g.bitmap, delay)
    print("frame", n, delay, binascii.crc32(memoryview(g.bitmap)))
rec.deinit()
print("recorded")
"""


board = pytest.fixture(board_at_prompt, name="board")


def test_play_a_gif_from_the_drive_and_record_it(board, tmp_path):
    data = PLAYER_FILES["magick-optimized"]()
    src = tmp_path / "anim.gif"
    src.write_bytes(data)
    frames, _ = pillow_frames(src)
    board.put_files({"boot.py": "import storage\nstorage.remount('/', readonly=False)\n", "anim.gif": data,
                     "code.py": CODE})
    out = board.read_until(PROMPT).decode().replace("\r\n", "\n")
    assert "recorded\n" in out, out
    shown = []
    for n, (pixels, duration) in enumerate(frames):
        raw = b"".join(rgb565_be(*p[:3]).to_bytes(2, "little") if p[3] else b"\0\0" for p in pixels)
        shown.append(raw)
        assert f"frame {n} {duration / 1000} {binascii.crc32(raw)}\n" in out, out
    rec = tmp_path / "rec.gif"
    rec.write_bytes(board.get_file("rec.gif"))
    got = giflib_read(rec)
    assert got["screen"][:2] == (W, H)
    assert [f["indexes"] for f in got["frames"]] == [codes_of("RGB565_SWAPPED", raw, W, H, False) for raw in shown]
    assert [f["delay"] * 10 for f in got["frames"]] == [d for _, d in frames]
