# A small model of a pixel buffer, written from the strip formats alone: it
# keeps each pixel's colour as (r, g, b, w) and computes the whole transmit
# buffer afresh from them, so it shares nothing with the firmware's two
# buffers. Under CPython the programs use it in place of the real modules,
# which makes CPython's output the expectation for the board's.


def _low_bits(value):
    return int(value) & 0xFFFFFFFF


def _component(item):
    if isinstance(item, float):
        return 0 if item < 0 else _low_bits(item) & 0xFF
    if not isinstance(item, int):
        raise TypeError("can't convert %s to int" % type(item).__name__)
    return item & 0xFF


def _white(item):
    if isinstance(item, float):
        f = item * 255
        return 0 if f < 0 else _low_bits(f) & 0xFF
    return int(item) & 0xFF


class PixelBuf:
    def __init__(self, size, *, byteorder="BGR", brightness=None, auto_write=False, header=None, trailer=None):
        if not isinstance(byteorder, str):
            raise TypeError("byteorder must be of type str, not %s" % type(byteorder).__name__)
        if len(byteorder) not in (3, 4):
            raise ValueError("Invalid byteorder")
        letters = [c for c in byteorder if c in "PRGBW"]
        if len(set(letters)) != len(byteorder) or not set("RGB") <= set(byteorder):
            raise ValueError("Invalid byteorder")
        if "P" in byteorder and (byteorder[0] != "P" or "W" in byteorder):
            raise ValueError("Invalid byteorder")
        self._order = byteorder
        self._clocked = byteorder[0] == "P"
        self._n = size
        self._header = bytes(header or b"")
        self._trailer = bytes(trailer or b"")
        # Untouched clocked pixels send full per-pixel brightness.
        self._pixels = [(0, 0, 0, 255 if self._clocked else 0)] * size
        self._brightness = 1.0 if brightness is None else min(max(brightness, 0.0), 1.0)
        self.auto_write = auto_write

    def __len__(self):
        return self._n

    def __bool__(self):
        return True

    @property
    def bpp(self):
        return len(self._order)

    @property
    def byteorder(self):
        return self._order

    @property
    def brightness(self):
        return self._brightness

    @brightness.setter
    def brightness(self, value):
        self._brightness = min(max(value, 0.0), 1.0)
        if self.auto_write:
            self.show()

    def _scale(self):
        return int(self._brightness * 256)

    def _wire(self):
        s = self._scale()
        out = bytearray(self._header)
        for r, g, b, w in self._pixels:
            pixel = bytearray(4 if self._clocked else len(self._order))
            for letter, value in zip("RGB", (r, g, b)):
                pixel[self._order.index(letter)] = (value * s) >> 8
            if self._clocked:
                pixel[0] = 0xE0 | (w >> 3)
            elif "W" in self._order:
                pixel[self._order.index("W")] = (w * s) >> 8
            out += pixel
        return out + self._trailer

    def _parse(self, color):
        w = 255 if self._clocked else 0
        if isinstance(color, (int, float)):
            v = _low_bits(color)
            r, g, b = v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF
        else:
            if len(color) not in (3, 4):
                raise ValueError("color length must be 3-4")
            r, g, b = (_component(c) for c in color[:3])
            if len(color) == 4:
                return r, g, b, _white(color[3])
        if "W" in self._order and r == g == b:
            return 0, 0, 0, r
        return r, g, b, w

    def _at(self, index):
        if not -self._n <= index < self._n:
            raise IndexError("index out of range")
        return index % self._n

    def _read(self, i):
        r, g, b, w = self._pixels[i]
        if self._clocked:
            return (r, g, b, ((0xE0 | w >> 3) & 0x1F) / 31)
        return (r, g, b, w) if len(self._order) == 4 else (r, g, b)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return tuple(self._read(i) for i in range(*index.indices(self._n)))
        return self._read(self._at(index))

    def __setitem__(self, index, value):
        if isinstance(index, slice):
            targets = range(*index.indices(self._n))
            values = list(value)
            if len(values) == len(targets) * self.bpp and len(values) != len(targets):
                values = [tuple(values[k:k + self.bpp]) for k in range(0, len(values), self.bpp)]
            elif len(values) != len(targets):
                raise ValueError("Unmatched number of items on RHS (expected %d, got %d)." % (len(targets), len(values)))
            for i, v in zip(targets, values):
                self._pixels[i] = self._parse(v)
        else:
            self._pixels[self._at(index)] = self._parse(value)
        if self.auto_write:
            self.show()

    def fill(self, color):
        self._pixels = [self._parse(color)] * self._n
        if self.auto_write:
            self.show()

    def show(self):
        self._transmit(self._wire())


class PixelMap:
    def __init__(self, pixelbuf, indices):
        if not isinstance(indices, tuple):
            raise TypeError("indices must be of type tuple")
        for item in indices:
            if isinstance(item, tuple):
                if not all(isinstance(k, int) for k in item):
                    raise TypeError("nested index must be int")
            elif not isinstance(item, int):
                raise TypeError("index must be tuple or int")
        self._buf = pixelbuf
        self._items = indices
        self.auto_write = False

    def __len__(self):
        return len(self._items)

    @property
    def bpp(self):
        return self._buf.bpp

    @property
    def byteorder(self):
        return self._buf.byteorder

    def _group(self, i):
        if not 0 <= i < len(self._items):
            raise IndexError("index out of range")
        item = self._items[i]
        return item if isinstance(item, tuple) else (item,)

    def indices(self, i):
        return self._group(i)

    def _write(self, pairs):
        held = self.auto_write and self._buf.auto_write
        self._buf.auto_write = False if held else self._buf.auto_write
        try:
            for i, color in pairs:
                for k in self._group(i):
                    self._buf._pixels[k] = self._buf._parse(color)
        finally:
            if held:
                self._buf.auto_write = True
                self._buf.show()

    def __getitem__(self, index):
        if isinstance(index, slice):
            return tuple(self[i] for i in range(*index.indices(len(self))))
        return self._buf[self._group(index)[0]]

    def __setitem__(self, index, value):
        if isinstance(index, slice):
            targets = range(*index.indices(len(self)))
            values = list(value)
            if len(values) != len(targets):
                raise ValueError("Unmatched number of items on RHS (expected %d, got %d)." % (len(targets), len(values)))
            self._write(zip(targets, values))
        else:
            self._write([(index, value)])

    def fill(self, color):
        self._write((i, color) for i in range(len(self)))
