# tindral-run: --drive :memory:
# Mounting and unmounting volumes, the mount table's refusals, and who may
# write a volume after mount and remount.
import os
import storage

from _ramdisk import RAMDisk, attempt

disk = RAMDisk(256)
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
root = storage.getmount("/")
print(type(root).__name__, root is not vfs, root.label)

# Mount points: an existing directory of the root volume; never "/" nor
# inside another user mount.
attempt("missing", storage.mount, vfs, "/nowhere")
attempt("a file", storage.mount, vfs, "/code.py")
attempt("not a volume", storage.mount, disk, "/sd")
attempt("at root", storage.mount, vfs, "/")
os.chdir("/lib/..")
storage.mount(vfs, "sd")
print(storage.getmount("/sd") is vfs, os.listdir("/sd"), vfs.readonly)
attempt("twice", storage.mount, storage.VfsFat(disk), "/sd")
os.mkdir("/sd/inner")
attempt("inside a mount", storage.mount, storage.VfsFat(disk), "/sd/inner")
attempt("getmount inside", storage.getmount, "/sd/inner")
attempt("getmount prefix", storage.getmount, "/s")

with open("/sd/note.txt", "w") as f:
    f.write("on the ram disk")
print(sorted(os.listdir("/sd")), open("/sd/note.txt").read())

# Remount names mount points only; "/" is the root volume.
for path in ["/lib", "/sd/inner", "/nowhere", "/sd/", "/"]:
    attempt("remount " + path, storage.remount, path, False)

# readonly=True gives the volume to the USB side; Python may only read.
storage.remount("/sd", True)
print("sd readonly", vfs.readonly, open("/sd/note.txt").read())
attempt("write sd", open, "/sd/other.txt", "w")
attempt("mkdir sd", os.mkdir, "/sd/d")
storage.remount("/sd", readonly=False)
open("/sd/other.txt", "w").close()
# Without concurrent-write protection both sides may write.
storage.remount("/sd", True, disable_concurrent_write_protection=True)
print("unguarded", vfs.readonly)
os.remove("/sd/other.txt")

# A mount made read-only for Python.
storage.umount("/sd")
storage.mount(vfs, "/sd", readonly=True)
print("mounted readonly", vfs.readonly)
attempt("write", open, "/sd/x", "w")

# Unmounting by path and by object; the placeholder of the root volume shows again.
storage.umount(vfs)
attempt("again by object", storage.umount, vfs)
attempt("again by path", storage.umount, "/sd")
print(os.listdir("/sd"))
storage.mount(vfs, "/sd")
storage.umount("/sd")
attempt("umount root", storage.umount, "/")
attempt("umount root object", storage.umount, root)
print(os.listdir("/")[:3] != [])

# A file open for writing holds the volume: no remount meanwhile.
f = open("/busy.txt", "w")
attempt("remount busy", storage.remount, "/", True)
f.close()
storage.remount("/", True)
attempt("write root", open, "/busy.txt", "w")
storage.remount("/", False)
os.remove("/busy.txt")

# With the drive switched off, a file open for writing keeps it off.
storage.disable_usb_drive()
f = open("/busy.txt", "w")
attempt("enable busy", storage.enable_usb_drive)
f.close()
storage.enable_usb_drive()
print("after enable", root.readonly)
os.remove("/busy.txt")

attempt("map_file", storage.map_file, "/code.py")
attempt("erase extended", storage.erase_filesystem, extended=True)
attempt("mount args", storage.mount, vfs)
attempt("mount kw", storage.mount, vfs, "/sd", True)
attempt("path type", storage.remount, 5)
