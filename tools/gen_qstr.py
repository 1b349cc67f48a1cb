#!/usr/bin/env python3
"""Generates the interned-string pools.

The static pool is the fixed list below, in its fixed order (precompiled modules
name these qstrs by number). The main pool holds every other QX_QSTR_<name>
that the firmware sources use, sorted by bytes (dir() lists names in qstr
order). A presence filter of every built-in text (qx_qstr_builtin_filter)
turns most other texts away before a search. See docs/qstr.md for how texts
that are not identifiers are spelled in names.

Writes qstr_ids.h (the QX_QSTR_ enumeration) and qstr_pools.cpp (the two
constant pools) into the output folder, each only when its content changes.
"""
import argparse
import os
import re
import sys

from gen_common import add_sources_argument, read_source_list, write_if_changed

STATIC_AFTER_MODULE = """
_ __call__ __class__ __delitem__ __enter__ __exit__ __getattr__ __getitem__ __hash__ __init__ __int__
__iter__ __len__ __main__ __module__ __name__ __new__ __next__ __qualname__ __repr__ __setitem__ __str__
ArithmeticError AssertionError AttributeError BaseException EOFError Ellipsis Exception GeneratorExit
ImportError IndentationError IndexError KeyError KeyboardInterrupt LookupError MemoryError NameError
NoneType NotImplementedError OSError OverflowError RuntimeError StopIteration SyntaxError SystemExit
TypeError ValueError ZeroDivisionError abs all any append args bool builtins bytearray bytecode bytes
callable chr classmethod clear close const copy count dict dir divmod end endswith eval exec extend find
format from_bytes get getattr globals hasattr hash id index insert int isalpha isdigit isinstance islower
isspace issubclass isupper items iter join key keys len list little locals lower lstrip main map ombrelang
next object open ord pop popitem pow print range read readinto readline remove replace repr reverse rfind
rindex round rsplit rstrip self send sep set setattr setdefault sort sorted split start startswith
staticmethod step stop str strip sum super throw to_bytes tuple type update upper utf-8 value values write
zip <dictcomp> <genexpr> <lambda> <listcomp> <setcomp> __abs__ __add__ __and__ __bool__ __complex__
__contains__ __delete__ __divmod__ __eq__ __float__ __floordiv__ __ge__ __get__ __gt__ __iadd__
__invert__ __isub__ __le__ __lshift__ __lt__ __matmul__ __mod__ __mul__ __ne__ __neg__ __or__ __pos__
__pow__ __radd__ __rand__ __rfloordiv__ __rlshift__ __rmatmul__ __rmod__ __rmul__ __ror__ __rpow__
__rrshift__ __rshift__ __rsub__ __rtruediv__ __rxor__ __set__ __sub__ __truediv__ __xor__
""".split()

# qstr 0 (null) has no text; its slot holds the empty text with hash 0.
STATIC_POOL = [None, "", "__dir__", "\n", " ", "*", "/", "<module>"] + STATIC_AFTER_MODULE
NUMBER_OF_STATIC = 217
CONST_POOL_ALLOC = 10
BUILTIN_FILTER_BITS = 16384  # QSTR_BUILTIN_FILTER_BITS

# Characters spelled by a word in names; any other non-identifier byte is _0xhh_.
ESCAPE_WORDS = {
    "<": "lt", ">": "gt", "/": "slash", " ": "space", "*": "star", "-": "dash", ".": "dot",
}
WORD_TO_CHAR = {w: c for c, w in ESCAPE_WORDS.items()}
ESCAPE_RE = re.compile(r"_(0x[0-9a-f]{2}|" + "|".join(sorted(WORD_TO_CHAR, key=len, reverse=True)) + r")_")
NAME_RE = re.compile(r"(?<![A-Za-z0-9_])QX_QSTR_([A-Za-z0-9_]*)")


def is_ident_char(c):
    return c.isascii() and (c.isalnum() or c == "_")


def encode(text):
    """Text -> the part of its name after QX_QSTR_."""
    out = []
    for c in text:
        if is_ident_char(c):
            out.append(c)
        elif c in ESCAPE_WORDS:
            out.append("_" + ESCAPE_WORDS[c] + "_")
        else:
            out.extend("_0x%02x_" % b for b in c.encode("utf-8"))
    return "".join(out)


def decode(name):
    """The part of a name after QX_QSTR_ -> its text.

    An escape is read at an underscore that does not follow a literal
    underscore, so dunder names such as __lt__ stay literal.
    """
    out = bytearray()
    i = 0
    prev_literal_underscore = False
    while i < len(name):
        m = ESCAPE_RE.match(name, i) if not prev_literal_underscore else None
        if m:
            word = m.group(1)
            out += bytes([int(word[2:], 16)]) if word.startswith("0x") else WORD_TO_CHAR[word].encode()
            i = m.end()
            prev_literal_underscore = False
        else:
            out += name[i].encode()
            prev_literal_underscore = name[i] == "_"
            i += 1
    return bytes(out)


def running_word(data):
    h = 5381
    for b in data:
        h = ((h * 33) ^ b) & 0xFFFFFFFF
    return h


def compute_hash(data):
    return (running_word(data) & 0xFF) or 1


def c_string(data):
    parts = []
    for b in data:
        if b in (0x22, 0x5C):
            parts.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:
            parts.append(chr(b))
        else:
            parts.append("\\%03o" % b)
    return '"' + "".join(parts) + '"'


def scan_names(paths):
    names = set()
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                names.update(NAME_RE.findall(f.read()))
        except FileNotFoundError:
            continue
    return names


def build(names):
    static_texts = [b"" if t is None else t.encode() for t in STATIC_POOL]
    assert len(static_texts) == NUMBER_OF_STATIC, len(static_texts)
    static_set = set(static_texts)
    for t in static_texts:
        assert decode(encode(t.decode())) == t, t
    main = set()
    for name in names:
        text = decode(name)
        if encode(text.decode("utf-8", errors="surrogateescape")) != name:
            sys.exit("gen_qstr: QX_QSTR_%s does not spell a text unambiguously" % name)
        if len(text) > 255:
            sys.exit("gen_qstr: QX_QSTR_%s is longer than 255 bytes" % name)
        if text not in static_set:
            main.add(text)
    return static_texts, sorted(main)


def pool_source(ident, texts, first, prev, sorted_flag, hash_of):
    blob = b"".join(t + b"\0" for t in texts)
    offsets, pos = [], 0
    for t in texts:
        offsets.append(pos)
        pos += len(t) + 1
    offsets.append(pos)
    assert pos < 0x10000
    lines = []
    lines.append("static const qstr_hash_t %s_hashes[] = {%s};" % (
        ident, ", ".join(str(hash_of(i, t)) for i, t in enumerate(texts))))
    lines.append("static const qstr_offset_t %s_offsets[] = {%s};" % (ident, ", ".join(map(str, offsets))))
    chunks = [c_string(blob[i:i + 64]) for i in range(0, len(blob), 64)] or ['""']
    lines.append("static const char %s_blob[] =\n    %s;" % (ident, "\n    ".join(chunks)))
    lines.append(
        "const qstr_pool_t %s = {%s, %d, %d, %d, %d, %s_hashes, nullptr, %s_blob, %s_offsets};" % (
            ident, prev, first, sorted_flag, CONST_POOL_ALLOC, len(texts), ident, ident, ident))
    return "\n".join(lines)


def builtin_filter_source(texts):
    """Two bits a text, as qstr_builtin_filter_bit chooses them."""
    bits = [0] * (BUILTIN_FILTER_BITS // 32)
    for t in texts:
        w = running_word(t)
        for b in (w % BUILTIN_FILTER_BITS, ((w * 0x9E3779B1) & 0xFFFFFFFF) >> 18):
            bits[b // 32] |= 1 << (b % 32)
    rows = [", ".join("0x%08x" % x for x in bits[i:i + 8]) for i in range(0, len(bits), 8)]
    return "const uint32_t qx_qstr_builtin_filter[%d] = {\n    %s};" % (len(bits), ",\n    ".join(rows))


def by_first_byte_source(main_texts):
    """Entry b: the index of the main pool's first text that begins with byte b or after (b = 0..256)."""
    starts = [sum(1 for t in main_texts if t[:1] < bytes([b])) for b in range(256)] + [len(main_texts)]
    return "const uint16_t qx_qstr_main_by_first_byte[257] = {%s};" % ", ".join(map(str, starts))


def main():
    ap = argparse.ArgumentParser()
    add_sources_argument(ap, required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    static_texts, main_texts = build(scan_names(read_source_list(args.sources)))

    ids = ["// Generated by tools/gen_qstr.py. Do not edit.", "#pragma once", "",
           "enum : qstr {", "    QX_QSTRnull = 0,"]
    for q, t in enumerate(static_texts[1:] + main_texts, start=1):
        ids.append("    QX_QSTR_%s = %d," % (encode(t.decode("utf-8", errors="surrogateescape")), q))
    ids += ["    QX_QSTRnumber_of = %d," % (NUMBER_OF_STATIC + len(main_texts)),
            "    QX_QSTRnumber_of_static = %d," % NUMBER_OF_STATIC, "};", ""]

    pools = ["// Generated by tools/gen_qstr.py. Do not edit.", '#include "py/qstr.h"', "",
             pool_source("qx_qstr_const_pool_static", static_texts, 0, "nullptr", 0,
                         lambda i, t: 0 if i == 0 else compute_hash(t)),
             pool_source("qx_qstr_const_pool", main_texts, NUMBER_OF_STATIC, "&qx_qstr_const_pool_static", 1,
                         lambda i, t: compute_hash(t)),
             by_first_byte_source(main_texts), builtin_filter_source(static_texts[1:] + main_texts), ""]
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "qstr_ids.h"), "\n".join(ids))
    write_if_changed(os.path.join(args.out, "qstr_pools.cpp"), "\n".join(pools))


if __name__ == "__main__":
    main()
