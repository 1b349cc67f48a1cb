"""Volumes that Python mounts, checked by host tools: a RAM block device
written in Python is formatted and filled through storage.mount and os,
then its image goes onto the drive and mtools and fsck.fat read it; and an
image that mkfs.fat and mtools made is mounted and read back by Python."""
import subprocess

from drive_support import RAMDISK, TOOL_ENV, flash_arg, run_ok, tool

BLOCKS = 128
FILES = {"data/a.txt": b"alpha\n", "data/long file name.txt": b"x" * 3000, "top.bin": bytes(range(256)) * 5}


def test_a_volume_python_formatted_and_filled_reads_back_with_host_tools(tmp_path):
    state = tmp_path / "state"
    code = RAMDISK + f'''
disk = RAMDisk(bytearray({BLOCKS} * 512))
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
storage.mount(vfs, "/sd")
vfs.label = "CARD"
os.mkdir("/sd/data")
files = {FILES!r}
for name, data in files.items():
    with open("/sd/" + name, "wb") as f:
        f.write(data)
with open("/sd/gone.txt", "w") as f:
    f.write("removed")
os.rename("/sd/gone.txt", "/sd/data/gone.txt")
os.remove("/sd/data/gone.txt")
storage.umount("/sd")
with open("/card.img", "wb") as f:
    f.write(disk.data)
print(sorted(os.listdir("/sd")))
'''
    assert run_ok(state, code, tmp_path) == "['placeholder.txt']\n"
    card = tmp_path / "card.img"
    tool("mcopy", "-n", "-i", flash_arg(state), "::card.img", str(card))
    assert card.stat().st_size == BLOCKS * 512
    check = subprocess.run(["fsck.fat", "-n", str(card)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    out = tmp_path / "out"
    out.mkdir()
    tool("mcopy", "-s", "-n", "-i", str(card), "::*", str(out) + "/")
    got = {str(p.relative_to(out)): p.read_bytes() for p in out.rglob("*") if p.is_file()}
    assert got == FILES
    assert "CARD" in tool("mlabel", "-s", "-i", str(card), "::")


def test_a_host_made_volume_mounts_and_reads_in_python(tmp_path):
    state = tmp_path / "state"
    run_ok(state, "print('first start')", tmp_path)
    card = tmp_path / "card.img"
    subprocess.run(["mkfs.fat", "-C", str(card), str(BLOCKS // 2)], check=True, capture_output=True)
    (tmp_path / "note.txt").write_bytes(b"made on the host\n")
    subprocess.run(["mmd", "-i", str(card), "::dir"], env=TOOL_ENV, check=True)
    subprocess.run(["mcopy", "-i", str(card), str(tmp_path / "note.txt"), "::dir/note.txt"], env=TOOL_ENV, check=True)
    tool("mcopy", "-i", flash_arg(state), str(card), "::card.img")
    code = RAMDISK + f'''
disk = RAMDisk(bytearray({BLOCKS} * 512))
with open("/card.img", "rb") as f:
    f.readinto(disk.data)
vfs = storage.VfsFat(disk)
storage.mount(vfs, "/sd", readonly=True)
print(os.listdir("/sd"), os.listdir("/sd/dir"), open("/sd/dir/note.txt").read(), end="")
try:
    open("/sd/new.txt", "w")
except OSError as e:
    print("read-only", e.args[0])
'''
    assert run_ok(state, code, tmp_path) == "['dir'] ['note.txt'] made on the host\nread-only 30\n"
