"""Builds the console's glyph sheet from an X11 PCF bitmap font.

The sheet is one row of cells, glyph k (code point 32 + k) in columns
k * width .. k * width + width - 1, 1 bit a pixel, rows of whole 32-bit
words with the first pixel of each byte in its most significant bit and the
bytes of a word in memory order (both processors this firmware runs on are
little-endian). Each glyph is placed in its cell by its bearing and the
font's ascent, as an X server draws it on a baseline.

Only the PCF features that the misc-fixed fonts use are read: compressed or
plain metrics, the bitmaps with either bit order and any row padding, and the
two-byte encoding table; anything else is refused rather than guessed.
"""
import argparse
import gzip
import struct

from gen_common import write_if_changed

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

FORMAT_COMPRESSED_METRICS = 0x100
FORMAT_BYTE_MSB = 1 << 2
FORMAT_BIT_MSB = 1 << 3


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise SystemExit("gen_font: not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, _size, offset = struct.unpack_from("<4I", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset)

    def table(self, kind):
        if kind not in self.tables:
            raise SystemExit(f"gen_font: the font has no table {kind:#x}")
        fmt, offset = self.tables[kind]
        (inner,) = struct.unpack_from("<I", self.data, offset)
        if inner != fmt:
            raise SystemExit("gen_font: a table's format word disagrees with the table of contents")
        return fmt, offset + 4, ">" if fmt & FORMAT_BYTE_MSB else "<"

    def ascent(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        _fmt, at, order = self.table(kind)
        (ascent,) = struct.unpack_from(order + "i", self.data, at + 8)
        return ascent

    def metrics(self):
        fmt, at, order = self.table(PCF_METRICS)
        if fmt & FORMAT_COMPRESSED_METRICS:
            (count,) = struct.unpack_from(order + "H", self.data, at)
            raw = [struct.unpack_from("5B", self.data, at + 2 + 5 * i) for i in range(count)]
            return [tuple(v - 0x80 for v in m) for m in raw]
        (count,) = struct.unpack_from(order + "I", self.data, at)
        return [struct.unpack_from(order + "5h", self.data, at + 4 + 12 * i) for i in range(count)]

    def bitmaps(self, metrics):
        fmt, at, order = self.table(PCF_BITMAPS)
        if (fmt >> 4) & 3 and bool(fmt & FORMAT_BYTE_MSB) != bool(fmt & FORMAT_BIT_MSB):
            raise SystemExit("gen_font: byte-swapped scan units are not read")
        (count,) = struct.unpack_from(order + "I", self.data, at)
        offsets = struct.unpack_from(order + f"{count}I", self.data, at + 4)
        base = at + 4 + 4 * count + 16
        pad = 1 << (fmt & 3)
        glyphs = []
        for offset, (lsb, rsb, _width, ascent, descent) in zip(offsets, metrics):
            row_bytes = ((rsb - lsb + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for r in range(ascent + descent):
                start = base + offset + r * row_bytes
                rows.append([bit_at(self.data, start, c, fmt & FORMAT_BIT_MSB) for c in range(rsb - lsb)])
            glyphs.append(rows)
        return glyphs

    def encoding(self):
        _fmt, at, order = self.table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(order + "5h", self.data, at)
        span = max2 - min2 + 1
        n = span * (max1 - min1 + 1)
        indexes = struct.unpack_from(order + f"{n}H", self.data, at + 10)

        def glyph_of(code):
            b1, b2 = code >> 8, code & 0xFF
            if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
                return None
            i = indexes[(b1 - min1) * span + (b2 - min2)]
            return None if i == 0xFFFF else i

        return glyph_of


def bit_at(data, start, column, msb_first):
    byte = data[start + column // 8]
    shift = 7 - column % 8 if msb_first else column % 8
    return (byte >> shift) & 1


def build_sheet(pcf, width, height, first, last):
    """Rows of the sheet as lists of pixels (0 or 1)."""
    metrics = pcf.metrics()
    glyphs = pcf.bitmaps(metrics)
    glyph_of = pcf.encoding()
    ascent = pcf.ascent()
    sheet = [[0] * (width * (last - first + 1)) for _ in range(height)]
    for code in range(first, last + 1):
        g = glyph_of(code)
        if g is None:
            raise SystemExit(f"gen_font: the font has no glyph for {code}")
        lsb, _rsb, _adv, g_ascent, _descent = metrics[g]
        for r, row in enumerate(glyphs[g]):
            y = ascent - g_ascent + r
            for c, bit in enumerate(row):
                x = lsb + c
                if bit and not (0 <= x < width and 0 <= y < height):
                    raise SystemExit(f"gen_font: glyph {code} does not fit a {width}x{height} cell")
                if bit:
                    sheet[y][(code - first) * width + x] = 1
    return sheet


def pack_rows(sheet):
    words = []
    for row in sheet:
        stride = (len(row) + 31) // 32
        padded = row + [0] * (stride * 32 - len(row))
        for w in range(stride):
            value = 0
            for b in range(4):
                byte = 0
                for bit in padded[w * 32 + b * 8:w * 32 + b * 8 + 8]:
                    byte = byte << 1 | bit
                value |= byte << (8 * b)
            words.append(value)
    return words, stride


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--font", required=True, help="the .pcf or .pcf.gz file")
    ap.add_argument("--width", type=int, default=6)
    ap.add_argument("--height", type=int, default=12)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    opener = gzip.open if args.font.endswith(".gz") else open
    with opener(args.font, "rb") as f:
        pcf = Pcf(f.read())
    sheet = build_sheet(pcf, args.width, args.height, 32, 126)
    words, stride = pack_rows(sheet)
    lines = [", ".join(f"0x{w:08x}" for w in words[i:i + 6]) for i in range(0, len(words), 6)]
    text = (
        f"// The console's glyph sheet, made by tools/gen_font.py from {args.font.rsplit('/', 1)[-1]}.\n"
        "#pragma once\n\n#include <cstdint>\n\n"
        f"constexpr uint16_t tn_font_sheet_width = {len(sheet[0])};\n"
        f"constexpr uint16_t tn_font_sheet_height = {args.height};\n"
        f"constexpr uint16_t tn_font_sheet_stride = {stride};\n"
        f"constexpr uint8_t tn_font_cell_width = {args.width};\n"
        f"constexpr uint32_t tn_font_sheet_words[{len(words)}] = {{\n    "
        + ",\n    ".join(lines)
        + ",\n};\n"
    )
    write_if_changed(args.out, text)


if __name__ == "__main__":
    main()
