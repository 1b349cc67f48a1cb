// A FAT volume whose first sectors are the input (the rest of its 128
// sectors read as zeros), mounted through the FAT layer and walked: every
// entry listed and stat'ed, every file read, then a file written.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import storage
SECTORS = 128
class Disk:
    # Only the sectors the input has or a write made are held.
    def __init__(self, b):
        self.data = bytearray(b[:SECTORS * 512])
    def readblocks(self, block, buf):
        part = self.data[block * 512: block * 512 + len(buf)]
        buf[:len(part)] = part
        buf[len(part):] = bytes(len(buf) - len(part))
    def writeblocks(self, block, buf):
        end = block * 512 + len(buf)
        if end > len(self.data):
            self.data.extend(bytes(end - len(self.data)))
        self.data[block * 512: end] = buf
    def ioctl(self, op, arg):
        if op == 4:
            return SECTORS
        if op == 5:
            return 512
        return 0
def walk(vfs, path, depth):
    for entry in vfs.ilistdir(path):
        name = path + '/' + entry[0]
        try:
            vfs.stat(name)
            if entry[1] & 0x4000:
                if depth < 8:
                    walk(vfs, name, depth + 1)
            else:
                with vfs.open(name, 'rb') as f:
                    while f.read(700):
                        pass
        except OSError:
            pass
def run(b):
    vfs = storage.VfsFat(Disk(b))
    vfs.label
    vfs.statvfs('/')
    try:
        walk(vfs, '', 0)
    except OSError:
        pass
    with vfs.open('/fuzzed.txt', 'w') as f:
        f.write('x' * 1500)
    vfs.mkdir('/d')
    vfs.rename('/fuzzed.txt', '/d/moved.txt')
    vfs.remove('/d/moved.txt')
)", false)
