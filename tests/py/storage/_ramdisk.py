# A block device in RAM, written in Python terms, for mounting as a volume.
class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(blocks * 512)

    def readblocks(self, block, buf):
        buf[:] = self.data[block * 512: block * 512 + len(buf)]

    def writeblocks(self, block, buf):
        self.data[block * 512: block * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return 512
        return 0


def attempt(what, f, *args, **kwargs):
    try:
        print(what, repr(f(*args, **kwargs)))
    except Exception as e:
        print(what, type(e).__name__, e.args[0] if e.args else "")
