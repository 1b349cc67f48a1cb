"""SD cards on the simulated board as a maker uses them: an image made with
mkfs.fat and filled with mcopy goes into the board's card socket, a program
mounts it at /sd through sdcardio and storage, lists, reads and writes; a
computer then reads the image with mtools and fsck.fat. The card model logs
the commands it took and the protocol faults it saw; sigrok's SD card
decoder judges the frames on the wire. Every fault knob of the card gives
the program OSError and leaves each file closed before it intact."""
import os
import subprocess

import pytest

from board_repl import enter_repl, repl
from sim_board import PROMPT, SimBoard

PADS = ["P0_14", "P0_13", "P0_15", "P0_27"]
HOST_TEXT = "written by the host\n"
KINDS = {"sdhc": 32768, "sdsc": 16384, "sdsc_v1": 8192}  # blocks of each test image
DEFINITIONS = ("def card(**kw):\n global sd\n sd = sdcardio.SDCard(spi, board.D10, **kw)\n"
               "def mount(**kw):\n card(**kw)\n storage.mount(storage.VfsFat(sd), '/sd')\n"
               "def unmount():\n storage.umount('/sd')\n sd.deinit()\n")
SETUP = ("import board, busio, sdcardio, storage, os", "sd = None",
         "spi = busio.SPI(board.SCK, board.MOSI, board.MISO)",
         "exec(%r)" % DEFINITIONS)


def mtools(*args, check=True):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True)


def make_image(path, blocks):
    subprocess.run(["mkfs.fat", "-C", "-n", "CARD", str(path), str(blocks // 2)], check=True, capture_output=True)
    host = os.path.join(os.path.dirname(path), "host.txt")
    with open(host, "w") as f:
        f.write(HOST_TEXT)
    mtools("mmd", "-i", str(path), "::/notes")
    mtools("mcopy", "-i", str(path), host, "::/hello.txt")
    mtools("mcopy", "-i", str(path), host, "::/notes/inner.txt")
    return str(path)


def fsck_clean(image):
    run = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    return run.returncode == 0, run.stdout


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    enter_repl(b, *SETUP)
    yield b
    b.close()


@pytest.fixture(autouse=True)
def card_out_after(board):
    """A test that failed half way leaves no card mounted for the next."""
    yield
    run(board, "show(lambda: storage.umount('/sd'))", "show(lambda: sd.deinit())")
    sd(board, remove=True, clear=True)


def sd(board, **request):
    return board.ctl.call("sd", **request)


def run(board, *lines):
    return "".join(repl(board, line) for line in lines).replace("\r\n", "\n")


def fresh_card(board, tmp_path, kind="sdhc", **knobs):
    """A new image of the kind's size in the socket, the log emptied; its path."""
    image = make_image(tmp_path / "card.img", KINDS[kind])
    sd(board, insert=image, kind=kind, clear=True, **knobs)
    return image


def clean_log(board):
    status = sd(board, clear=True)
    assert status["violations"] == [], status["violations"]
    return status


@pytest.mark.parametrize("kind", sorted(KINDS))
def test_a_card_from_mkfs_and_mcopy_mounts_lists_reads_and_writes(board, tmp_path, kind):
    image = fresh_card(board, tmp_path, kind)
    out = run(board, "mount()", "print(sd.count())", "print(sorted(os.listdir('/sd')))",
              "print(repr(open('/sd/hello.txt').read()), repr(open('/sd/notes/inner.txt').read()))",
              "f = open('/sd/board.txt', 'w'); _ = f.write('line %d\\n' * 3 % (1, 2, 3) * 200); f.close()",
              "os.mkdir('/sd/made'); f = open('/sd/made/small.bin', 'wb'); _ = f.write(bytes(range(256))); f.close()",
              "print(sorted(os.listdir('/sd')), os.stat('/sd/board.txt')[6])", "unmount()")
    assert out.split("\n")[:-1] == [
        str(KINDS[kind]), "['hello.txt', 'notes']", "%r %r" % (HOST_TEXT, HOST_TEXT),
        "['board.txt', 'hello.txt', 'made', 'notes'] %d" % len("line 1\nline 2\nline 3\n" * 200)]
    clean_log(board)
    sd(board, remove=True)
    clean, report = fsck_clean(image)
    assert clean, report
    assert mtools("mtype", "-i", image, "::/board.txt").stdout == "line 1\nline 2\nline 3\n" * 200
    small = subprocess.run(["mtype", "-i", image, "::/made/small.bin"], capture_output=True,
                           env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
    assert small == bytes(range(256))


@pytest.mark.parametrize("kind,address_of_3", [("sdhc", "00000003"), ("sdsc", "00000600"), ("sdsc_v1", "00000600")])
def test_block_addresses_and_block_contents_match_the_image(board, tmp_path, kind, address_of_3):
    image = fresh_card(board, tmp_path, kind)
    with open(image, "rb") as f:
        data = f.read(8 * 512)
    out = run(board, "card()", "b = bytearray(512); sd.readblocks(3, b); print(b.hex())",
              "b = bytearray(2048); sd.readblocks(4, b); print(b.hex())",
              "sd.writeblocks(5, bytes([0xA5]) * 1024); sd.writeblocks(7, bytes([0x5A]) * 512); sd.sync()",
              # Far past the card: refused, never wrapped to a byte address near the start.
              "show(lambda: sd.readblocks(0x800003, bytearray(512)))",
              "show(lambda: sd.writeblocks(0x800005, bytes(512)))",
              "sd.deinit()")
    first, second, far_read, far_write = out.split("\n")[:4]
    assert far_read.startswith("OSError") and far_write.startswith("OSError")
    assert bytes.fromhex(first) == data[3 * 512:4 * 512]
    assert bytes.fromhex(second) == data[4 * 512:8 * 512]
    commands = clean_log(board)["commands"]
    assert commands.count("CMD17 " + address_of_3) == 1
    # Blocks 5 and 6, then 7: one multi-block write, continued without a new command, ended by the sync.
    writes = [c for c in commands if c.startswith("CMD25")]
    assert len(writes) == 1 and writes[0] in ("CMD25 00000005", "CMD25 00000a00")
    with open(image, "rb") as f:
        f.seek(5 * 512)
        assert f.read(3 * 512) == b"\xa5" * 1024 + b"\x5a" * 512
    start = {"sdhc": ["CMD0", "CMD8", "CMD58", "CMD55", "ACMD41"], "sdsc": ["CMD0", "CMD8", "CMD58", "CMD55", "ACMD41"],
             "sdsc_v1": ["CMD0", "CMD8", "CMD55", "ACMD41"]}[kind]
    assert [c.split()[0] for c in commands[:len(start)]] == start


def sigrok_sdcard(vcd):
    """The SD card decoder's annotations, and the SPI decoder's MOSI bytes."""
    spi = "spi:clk=%s:mosi=%s:miso=%s:cs=%s:cpol=0:cpha=0" % tuple(PADS)
    cards = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", spi + ",sdcard_spi", "-A", "sdcard_spi"],
                           capture_output=True, text=True, timeout=300, check=True).stdout
    mosi = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", spi, "-A", "spi=mosi-data"],
                          capture_output=True, text=True, timeout=300, check=True).stdout
    return cards, bytes(int(line.rpartition(" ")[2], 16) for line in mosi.splitlines())


def test_command_frames_on_the_wire_are_sd_spi_commands(board, tmp_path):
    fresh_card(board, tmp_path)
    board.ctl.call("pads_trace", op="start", pads=PADS)
    run(board, "card(baudrate=1000000)", "b = bytearray(512); sd.readblocks(0, b)", "sd.deinit()")
    board.ctl.call("pads_trace", op="stop")
    vcd = str(tmp_path / "sd.vcd")
    board.ctl.call("pads_trace", op="write", path=vcd)
    status = clean_log(board)
    assert status["max_frequency"] == 1000000
    cards, mosi = sigrok_sdcard(vcd)
    # The exact frames of the start-up, check byte included.
    for frame in ("400000000095", "48000001aa87", "770000000065", "694000000077", "7a00000000fd"):
        assert bytes.fromhex(frame) in mosi, frame
    assert mosi.count(bytes.fromhex("400000000095")) >= 1
    for name in ("CMD0", "CMD8", "CMD55", "ACMD41", "CMD58", "CMD9", "CMD16", "CMD17"):
        assert name in cards, (name, cards[:2000])


FAULTS = {
    # knob set before the card starts: the constructor refuses it
    "never leaves idle": ({"stuck_idle": True}, "card()"),
    "CRC error from the start": ({"crc_error": True}, "card()"),
}


@pytest.mark.parametrize("fault", sorted(FAULTS))
def test_a_card_that_cannot_start_raises_oserror(board, tmp_path, fault):
    knobs, line = FAULTS[fault]
    fresh_card(board, tmp_path, **knobs)
    assert run(board, "show(lambda: %s)" % line).startswith("OSError")


# A file is written and closed, then the fault comes; the program's next
# step must raise OSError, and the closed file must still be on the card.
LATE_FAULTS = {
    "CRC error": ({"crc_error": True}, "f = open('/sd/late.txt', 'w'); f.write('x' * 3000); f.close()"),
    "write protected": ({"write_protect": True}, "f = open('/sd/late.txt', 'w'); f.write('x' * 3000); f.close()"),
    "pulled out mid-write": ({"pull_after": 1500},
                             "f = open('/sd/late.txt', 'w'); f.write('x' * 20000); f.close()"),
    "pulled out before close": ({"remove": True}, "f.write('y' * 1000); f.close()"),
    "pulled out while mounted": ({"remove": True}, "os.listdir('/sd')"),
    "pulled out, then a stat": ({"remove": True}, "os.stat('/sd/kept.txt')"),
    "pulled out, then an open file is read": ({"remove": True}, "r.read()"),
}


@pytest.mark.parametrize("fault", sorted(LATE_FAULTS))
def test_every_fault_gives_oserror_and_loses_no_closed_file(board, tmp_path, fault):
    knobs, step = LATE_FAULTS[fault]
    image = fresh_card(board, tmp_path)
    kept = "kept %s\n" % fault * 50
    run(board, "mount()", "f = open('/sd/kept.txt', 'w'); _ = f.write(%r); f.close()" % kept,
        "print(sorted(os.listdir('/sd')))", "r = open('/sd/hello.txt'); _ = r.read(3)",
        "f = open('/sd/open.txt', 'w'); _ = f.write('z' * 100)")
    sd(board, **knobs)
    out = run(board, "show(lambda: exec(%r))" % step)
    assert out.startswith("OSError"), out
    run(board, "show(lambda: f.close())", "show(lambda: r.close())", "show(unmount)",
        "show(lambda: storage.umount('/sd'))", "sd.deinit()")
    sd(board, remove=True, clear=True)
    assert mtools("mtype", "-i", image, "::/kept.txt").stdout == kept
    assert mtools("mtype", "-i", image, "::/hello.txt").stdout == HOST_TEXT


def test_a_card_put_back_after_removal_mounts_again(board, tmp_path):
    image = fresh_card(board, tmp_path)
    run(board, "mount()", "print(os.listdir('/sd'))")
    sd(board, remove=True)
    assert run(board, "show(lambda: os.listdir('/sd'))").startswith("OSError")
    sd(board, insert=image)
    # The old volume stays refused; a new start of the card mounts.
    assert run(board, "show(lambda: os.listdir('/sd'))").startswith("OSError")
    out = run(board, "storage.umount('/sd'); sd.deinit()", "mount()", "print(sorted(os.listdir('/sd')))", "unmount()")
    assert out == "['hello.txt', 'notes']\n"
    clean_log(board)


def test_bus_sharing_lock_rules_and_block_buffer_errors(board, tmp_path):
    fresh_card(board, tmp_path)
    out = run(board, "card()",
              # Another user of the bus holds its lock: the card waits, then gives up with ETIMEDOUT.
              "_ = spi.try_lock(); show(lambda: sd.readblocks(0, bytearray(512))); spi.unlock()",
              "b = bytearray(512); sd.readblocks(0, b); print(b[510:].hex())",
              "show(lambda: sd.readblocks(0, bytearray(100)))",
              "show(lambda: sd.writeblocks(0, bytes(513)))",
              "show(lambda: sd.readblocks(%d, bytearray(512)))" % KINDS["sdhc"],
              "show(lambda: sd.readblocks(-1, bytearray(512)))",
              "sd.readblocks(0, bytearray(0)); print('empty read')",
              "sd.deinit(); sd.deinit(); show(sd.count); show(sd.sync)",
              "show(lambda: sdcardio.SDCard(spi, None))")
    lines = out.split("\n")[:-1]
    assert lines[0] == "OSError [Errno 116] ETIMEDOUT"
    assert lines[1] == "55aa"
    assert lines[2] == "ValueError Buffer must be a multiple of 512 bytes"
    assert lines[3] == "ValueError Buffer must be a multiple of 512 bytes"
    assert lines[4].startswith("OSError [Errno 5]")
    assert lines[5].startswith("ValueError")
    assert lines[6] == "empty read"
    assert lines[7].startswith("ValueError Object has been deinitialized") and lines[8] == lines[7]
    assert lines[9].startswith("TypeError")
    clean_log(board)
    sd(board, remove=True)


# Straight to the block device, with no filesystem above to notice later.
BLOCK_FAULTS = {
    "CRC error": {"crc_error": True},
    "write protected": {"write_protect": True},
    "pulled out mid-write": {"pull_after": 700},
    "pulled out": {"remove": True},
}


@pytest.mark.parametrize("fault", sorted(BLOCK_FAULTS))
def test_a_block_write_the_card_did_not_take_raises_oserror(board, tmp_path, fault):
    image = fresh_card(board, tmp_path)
    run(board, "card()", "sd.writeblocks(10, bytes([1]) * 512); sd.sync()")
    sd(board, **BLOCK_FAULTS[fault])
    assert run(board, "show(lambda: sd.writeblocks(11, bytes([2]) * 2048))").startswith("OSError")
    with open(image, "rb") as f:
        f.seek(10 * 512)
        assert f.read(512) == b"\x01" * 512


def test_the_control_tool_inserts_reads_and_removes_a_card(board, tmp_path):
    import json
    import sys
    tool = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools",
                        "tindral_control.py")
    image = make_image(tmp_path / "card.img", KINDS["sdsc"])

    def call(*args):
        run = subprocess.run([sys.executable, tool, "--socket", board.sock, "sd"] + list(args),
                             capture_output=True, text=True, timeout=60, check=True)
        return json.loads(run.stdout)
    assert call("insert", image, "--kind", "sdsc")["kind"] == "sdsc"
    assert run(board, "card()", "print(sd.count())", "sd.deinit()") == "%d\n" % KINDS["sdsc"]
    status = call("status", "write_protect=true", "--clear")
    assert status["inserted"] and status["commands"][0] == "CMD0 00000000" and status["violations"] == []
    assert call("remove")["inserted"] is False
