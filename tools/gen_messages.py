#!/usr/bin/env python3
"""Compressor of the firmware's message texts.

Scans sources for QX_ERROR_TEXT("...") literals and writes two headers:
  <name>.h         every message in compressed form, plus a compile-time lookup
                   from the literal to its compressed object (sorted by bytes,
                   binary search), so that no text is stored in the firmware;
  <name>_tables.h  the three canonical Huffman tables and the dictionary.

Stored form of one message: byte 0 the expanded length, then code bits, most
significant first. Each symbol is coded with the table that the class of the
previously produced byte selects. Symbol 1 is followed by an 11-bit number of a
static interned string (their numbers never change); 0x80..0xEC are dictionary
words, whose bytes are symbols again (a word may hold another word); 0xED..0xFF
are the Latin-1 code points of that value; anything else is the byte itself.

The generator decodes every message it made before writing anything, so a table
that the firmware could not decode never leaves the build.
"""

import argparse
import heapq
import re
import sys

from gen_common import add_sources_argument, read_source_list, write_if_changed
from gen_qstr import STATIC_POOL

# Texts of the static interned strings by number (0, the null name, has none).
STATIC_QSTRS = ["" if t is None else t for t in STATIC_POOL]

MAX_CODE_BITS = 13
QSTR_BITS = 11
WORD_FIRST = 0x80
WORD_LIMIT = 109
WORD_MIN, WORD_MAX = 2, 11
LATIN1_FIRST = 0xED
ESCAPE = 1
CLASS_MAP = (0, 1, 1, 2, 2, 2, 1)
ESCAPE_MIN_LEN = 4

LITERAL_RE = re.compile(r'QX_ERROR_TEXT\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\)', re.S)
PIECE_RE = re.compile(r'"((?:[^"\\\n]|\\.)*)"', re.S)
IDENT_RE = re.compile(rb"[A-Za-z_][A-Za-z0-9_]*")
SIMPLE_ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11,
                  "\\": 92, '"': 34, "'": 39, "?": 63}


class MessageError(Exception):
    pass


def unescape(body, where):
    """The bytes of one C string literal body (source text is UTF-8)."""
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        e = chr(raw[i + 1])
        if e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        elif e in "01234567":
            j = i + 1
            while j < len(raw) and j < i + 4 and chr(raw[j]) in "01234567":
                j += 1
            out.append(int(raw[i + 1:j], 8) & 0xFF)
            i = j
        elif e == "x":
            j = i + 2
            while j < len(raw) and chr(raw[j]) in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(raw[i + 2:j], 16) & 0xFF)
            i = j
        else:
            raise MessageError(f"{where}: unsupported escape \\{e}")
    return bytes(out)


def scan(paths):
    """{message bytes: first place it appears}."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in LITERAL_RE.finditer(text):
            where = f"{path}:{text.count(chr(10), 0, m.start()) + 1}"
            msg = b"".join(unescape(p, where) for p in PIECE_RE.findall(m.group(1)))
            found.setdefault(msg, where)
    return found


def to_symbols(msg, where):
    """A message as a list of parts: bytes of character symbols, or qstr numbers."""
    if len(msg) > 255:
        raise MessageError(f"{where}: message longer than 255 bytes")
    try:
        text = msg.decode("utf-8")
    except UnicodeDecodeError:
        raise MessageError(f"{where}: message is not UTF-8") from None
    syms = bytearray()
    for ch in text:
        o = ord(ch)
        if o in (0, ESCAPE) or (0x80 <= o < LATIN1_FIRST) or o > 0xFF:
            raise MessageError(f"{where}: character U+{o:04X} cannot be stored")
        syms.append(o)
    return escape_qstrs(bytes(syms))


def escape_qstrs(syms):
    qstr_of = {t.encode(): n for n, t in enumerate(STATIC_QSTRS)
               if n >= 2 and len(t) >= ESCAPE_MIN_LEN}
    parts, last = [], 0
    for m in IDENT_RE.finditer(syms):
        q = qstr_of.get(m.group(0))
        if q is None:
            continue
        parts.append(syms[last:m.start()])
        parts.append(q)
        last = m.end()
    parts.append(syms[last:])
    return [p for p in parts if p != b""]


# ---------------------------------------------------------------- dictionary

def word_gain(count, length):
    return count * (length - 1) - (length + 1)


def substrings(corpus, around=None):
    """Overlapping counts of every 2..11-symbol run (touching `around` if given)."""
    counts = {}
    starts = range(len(corpus)) if around is None else around
    for i in starts:
        for L in range(WORD_MIN, WORD_MAX + 1):
            lo = i if around is None else i - L + 1
            for s in ([lo] if around is None else range(max(lo, 0), i + 1)):
                w = corpus[s:s + L]
                if len(w) == L and 0 not in w:
                    counts[w] = counts.get(w, 0) + 1
    return counts


def choose_words(corpus):
    """Greedy choice, lazily re-scored: a candidate's stored score never
    understates it, because a replacement only removes occurrences."""
    heap = [(-word_gain(c, len(w)), w) for w, c in substrings(corpus).items()
            if word_gain(c, len(w)) > 0]
    heapq.heapify(heap)
    words = []
    while heap and len(words) < WORD_LIMIT:
        _, w = heapq.heappop(heap)
        gain = word_gain(corpus.count(w), len(w))
        if gain <= 0:
            continue
        if heap and gain < -heap[0][0]:
            heapq.heappush(heap, (-gain, w))
            continue
        sym = bytes([WORD_FIRST + len(words)])
        words.append(w)
        corpus = corpus.replace(w, sym)
        at = [i for i, b in enumerate(corpus) if b == sym[0]]
        for nw, c in substrings(corpus, at).items():
            if sym[0] in nw and word_gain(c, len(nw)) > 0:
                heapq.heappush(heap, (-word_gain(c, len(nw)), nw))
    return words


def renumber(words):
    """Words grouped by length, as the expander walks them; returns the
    translation of provisional symbols to final ones and the final words."""
    order = sorted(range(len(words)), key=lambda k: (len(words[k]), k))
    table = bytearray(range(256))
    for final, k in enumerate(order):
        table[WORD_FIRST + k] = WORD_FIRST + final
    return bytes(table), [words[k].translate(bytes(table)) for k in order]


# ---------------------------------------------------------------- expansion model

def char_class(b):
    if b is None or b == 0x20:
        return 0
    if 0x61 <= b <= 0x7A:
        return 1
    if 0x41 <= b <= 0x5A:
        return 2
    if 0x30 <= b <= 0x39:
        return 3
    if b < 0x80:
        return 5 if b == 0x25 else 4
    return 6


def expand_symbol(sym, words):
    if WORD_FIRST <= sym < WORD_FIRST + len(words):
        return b"".join(expand_symbol(s, words) for s in words[sym - WORD_FIRST])
    return chr(sym).encode("utf-8")


def symbol_stream(parts, words):
    """(table, symbol, qstr or None, produced bytes) for each coded symbol."""
    last = None
    for p in parts:
        items = [(ESCAPE, p)] if isinstance(p, int) else [(s, None) for s in p]
        for sym, q in items:
            out = STATIC_QSTRS[q].encode() if q is not None else expand_symbol(sym, words)
            yield CLASS_MAP[char_class(last)], sym, q, out
            last = out[-1]


# ---------------------------------------------------------------- Huffman

def code_lengths(freq):
    """Huffman code lengths, flattened until none is longer than 13 bits."""
    if len(freq) == 1:
        return {s: 1 for s in freq}
    weights = dict(freq)
    while True:
        heap = [(w, i, [s]) for i, (s, w) in enumerate(sorted(weights.items()))]
        heapq.heapify(heap)
        depth = {s: 0 for s in weights}
        tick = len(heap)
        while len(heap) > 1:
            w1, _, a = heapq.heappop(heap)
            w2, _, b = heapq.heappop(heap)
            for s in a + b:
                depth[s] += 1
            heapq.heappush(heap, (w1 + w2, tick, a + b))
            tick += 1
        if max(depth.values()) <= MAX_CODE_BITS:
            return depth
        weights = {s: (w + 1) // 2 for s, w in weights.items()}


def canonical(lengths_of):
    """(counts per length 1..13, symbols in code order, {symbol: (code, bits)})."""
    order = sorted(lengths_of, key=lambda s: (lengths_of[s], s))
    counts = [0] * MAX_CODE_BITS
    codes, code, prev = {}, 0, 0
    for s in order:
        L = lengths_of[s]
        code <<= L - prev
        prev = L
        codes[s] = (code, L)
        counts[L - 1] += 1
        code += 1
    return counts, order, codes


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> (n - 1 - k)) & 1 for k in range(n)]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def decode(data, tables):
    """The expansion exactly as the firmware makes it (the generator's self-check)."""
    counts, values, words = tables
    out = bytearray()
    pos = [8]

    def bit():
        b = (data[pos[0] // 8] >> (7 - pos[0] % 8)) & 1
        pos[0] += 1
        return b

    while len(out) < data[0]:
        t = CLASS_MAP[char_class(out[-1] if out else None)]
        code, first = 0, counts[t][0]
        seen, k = first, 0
        while True:
            code = code * 2 + bit()
            k += 1
            if code < first:
                break
            first = first * 2 + counts[t][k]
            seen += counts[t][k]
        sym = values[t][seen - first + code]
        if sym == ESCAPE:
            q = 0
            for _ in range(QSTR_BITS):
                q = q * 2 + bit()
            out += STATIC_QSTRS[q].encode()
        else:
            out += expand_symbol(sym, words)
    return bytes(out[:data[0]])


def compress(found):
    messages = sorted(found)
    parts = {m: to_symbols(m, found[m]) for m in messages}
    segments = [p for m in messages for p in parts[m] if isinstance(p, bytes)]
    provisional = choose_words(b"\0".join(segments))
    table, words = renumber(provisional)
    for w in provisional:
        for m in messages:
            parts[m] = [p.replace(w, bytes([WORD_FIRST + provisional.index(w)]))
                        if isinstance(p, bytes) else p for p in parts[m]]
    parts = {m: [p.translate(table) if isinstance(p, bytes) else p for p in ps]
             for m, ps in parts.items()}

    freq = [{}, {}, {}]
    for m in messages:
        for t, sym, _, _ in symbol_stream(parts[m], words):
            freq[t][sym] = freq[t].get(sym, 0) + 1
    canon = [canonical(code_lengths(f)) if f else ([0] * MAX_CODE_BITS, [], {}) for f in freq]

    encoded = {}
    for m in messages:
        w = BitWriter()
        for t, sym, q, _ in symbol_stream(parts[m], words):
            w.put(*canon[t][2][sym])
            if q is not None:
                w.put(q, QSTR_BITS)
        encoded[m] = bytes([len(m)]) + w.bytes()
    tables = ([c[0] for c in canon], [c[1] for c in canon], words)
    for m in messages:
        if decode(encoded[m], tables) != m:
            raise MessageError(f"{found[m]}: compressed form does not expand back")
    return encoded, tables


# ---------------------------------------------------------------- output

def c_string(b):
    return '"' + "".join(chr(c) if 0x20 <= c < 0x7F and c not in (0x22, 0x5C, 0x3F)
                         else f"\\{c:03o}" for c in b) + '"'


def c_bytes(b):
    return "{" + ", ".join(f"0x{c:02x}" for c in b) + "}"


HEADER_NOTE = "// Generated by tools/gen_messages.py from the message texts; not to be edited.\n"


def messages_header(encoded, ns):
    lines = [HEADER_NOTE, "#pragma once\n", '#include "supervisor/shared/translate/compressed_string.h"\n',
             f"namespace {ns} {{\n"]
    names = {}
    for i, m in enumerate(sorted(encoded)):
        names[m] = f"m{i}"
        data = encoded[m]
        bits = data[1:] or bytes(1)  # an array holds at least one byte
        lines.append(f"inline constexpr uint8_t m{i}_bits[] = {c_bytes(bits)};\n")
        lines.append(f"inline constexpr compressed_string m{i} = {{{data[0]}, m{i}_bits}};\n")
    lines.append("inline constexpr tn_message_entry_t all[] = {\n")
    lines += [f"    {{{c_string(m)}, &{names[m]}}},\n" for m in sorted(encoded)]
    lines.append("    {nullptr, nullptr}};\n")
    lines.append(f"inline constexpr size_t count = {len(encoded)};\n\n")
    lines.append("template <size_t N>\n"
                 "consteval qx_rom_error_text_t lookup(const char (&text)[N]) {\n"
                 "    return tn_message_find(all, count, text, N - 1);\n"
                 "}\n")
    lines.append(f"}}  // namespace {ns}\n")
    return "".join(lines)


def tables_header(tables, ns):
    counts, values, words = tables
    offsets = [0, len(values[0]), len(values[0]) + len(values[1])]
    wlen = [sum(1 for w in words if len(w) == L) for L in range(WORD_MIN, WORD_MAX + 1)]
    flat_values = bytes(v for vs in values for v in vs) or b"\0"
    flat_words = b"".join(words) or b"\0"
    return "".join([
        HEADER_NOTE, "#pragma once\n", '#include "supervisor/shared/translate/translate_tables.h"\n',
        f"namespace {ns} {{\n",
        f"inline constexpr uint8_t lengths[3][{MAX_CODE_BITS}] = {{{', '.join(c_bytes(c) for c in counts)}}};\n",
        f"inline constexpr uint16_t values_offset[3] = {{{', '.join(map(str, offsets))}}};\n",
        f"inline constexpr uint8_t values[] = {c_bytes(flat_values)};\n",
        f"inline constexpr uint8_t wlencount[{len(wlen)}] = {c_bytes(wlen)};\n",
        f"inline constexpr uint8_t words[] = {c_bytes(flat_words)};\n",
        "inline constexpr tn_message_tables_t tables = {lengths, values_offset, values, wlencount, words};\n",
        f"}}  // namespace {ns}\n"])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True, help="path of <name>.h; <name>_tables.h goes beside it")
    ap.add_argument("--namespace", default="tn_messages")
    add_sources_argument(ap, required=False)
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    files = list(args.files)
    if args.sources:
        files += read_source_list(args.sources)
    try:
        encoded, tables = compress(scan(sorted(set(files))))
    except MessageError as e:
        print(f"gen_messages: {e}", file=sys.stderr)
        return 1
    write_if_changed(args.out, messages_header(encoded, args.namespace))
    write_if_changed(args.out[:-2] + "_tables.h", tables_header(tables, args.namespace))
    return 0


if __name__ == "__main__":
    sys.exit(main())
