#!/usr/bin/env python3
"""The board image's checks and sizes, run after its link (cmake/board.cmake).

The image is linked with unresolved symbols allowed, since the RTOS completes
it; every symbol left undefined must therefore be a name the RTOS API headers
declare, or one of the board's facts that the port provides (tn_hw.h, with
either linkage). Anything else (a firmware function nobody defines, the C library's
heap or system calls pulled in by a stray printf) fails the build. A name the
headers declare but that was referenced with C++ linkage is reported too: a
C RTOS cannot provide it.

The FPU has single precision only: double arithmetic is emulated by the
compiler's helpers, and linking any of them (anything but the narrowing of
the double that C's varargs make of a float) fails the build too, unless
every firmware object that calls one lies in a folder allowed to (the
numpy-like arrays, whose accumulations match NumPy's only in double).

The callback records the RTOS walks between a section's start and stop
symbols (connection callbacks, input callbacks) are referred to by nothing
else, so the link keeps them by name; an empty one fails the build, since
the RTOS would then never call the firmware back.

It then prints the flash and static RAM of the image, in total and per
firmware folder, from the linker's map.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

FLASH_SECTIONS = (".text", ".ARM.exidx", ".data")
RAM_SECTIONS = (".data", ".bss", ".noinit")
DECLARED = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
# Objects the headers declare: extern [const] [struct] TYPE a, b, c;
DECLARED_OBJECTS = re.compile(r"\bextern\s+(?:const\s+)?(?:struct\s+)?\w+\s+([A-Za-z_][\w\s,]*);")
DOUBLE_HELPER = re.compile(r"^__aeabi_(d(add|sub|rsub|mul|div|cmp\w*|2iz|2uiz|2lz|2ulz)|f2d|i2d|ui2d|l2d|ul2d)$")


def header_names(paths):
    """Every identifier that one of the headers writes before a parenthesis."""
    names = set()
    for path in paths:
        with open(path, encoding="utf-8") as h:
            text = h.read()
        names.update(DECLARED.findall(text))
        for declared in DECLARED_OBJECTS.findall(text):
            names.update(n.strip() for n in declared.split(","))
    return names


def api_names(header_dirs):
    """The names header_names finds in every header under header_dirs (or named among them)."""
    files = [top for top in header_dirs if os.path.isfile(top)]
    files += [os.path.join(folder, f) for top in header_dirs if os.path.isdir(top) for folder, _, names in os.walk(top)
              for f in names if f.endswith(".h")]
    return header_names(files)


def undefined_symbols(nm, elf):
    """(raw name, demangled name) of every undefined symbol of the image."""
    def names(*flags):
        out = subprocess.run([nm, "-u", *flags, elf], check=True, capture_output=True, text=True).stdout
        return [line.split()[-1] if not flags else line.split(None, 1)[1] for line in out.splitlines() if line.strip()]
    return list(zip(names(), names("-C")))


def double_callers(nm, objects):
    """The firmware objects that call a double-precision helper."""
    callers = []
    for obj in objects:
        out = subprocess.run([nm, "-u", obj], check=True, capture_output=True, text=True).stdout
        if any(DOUBLE_HELPER.match(line.split()[-1]) for line in out.splitlines() if line.strip()):
            callers.append(obj)
    return callers


def double_helpers(nm, elf, objects, allowed):
    """Error lines for the double-precision helpers the image contains, unless
    every firmware object calling one lies in an allowed folder."""
    out = subprocess.run([nm, "--defined-only", elf], check=True, capture_output=True, text=True).stdout
    names = sorted({line.split()[-1] for line in out.splitlines() if DOUBLE_HELPER.match(line.split()[-1])})
    if not names:
        return []
    folders = [os.path.normpath(folder_of(c)) for c in double_callers(nm, objects)]
    outside = [f for f in folders if not any(f == a or f.startswith(a + "/") for a in allowed)]
    if folders and not outside:
        return []
    return [f"double arithmetic in the image (emulated on this FPU): {n}" for n in names] + \
           [f"calls a double helper: {o}" for o in sorted(set(outside))]


def empty_sections(nm, elf, sections):
    """The errors for record sections the image holds nothing of."""
    out = subprocess.run([nm, "--defined-only", elf], check=True, capture_output=True, text=True).stdout
    address = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            address[parts[2]] = int(parts[0], 16)
    errors = []
    for s in sections:
        start, stop = address.get("__start_" + s), address.get("__stop_" + s)
        if start is None or stop is None or stop <= start:
            errors.append(f"the section {s} the RTOS walks is empty in the image (not kept by the link?)")
    return errors


def check_undefined(symbols, api, board):
    """(errors, RTOS calls made with C++ linkage) among the symbols left undefined.
    Names the board's own headers declare may have either linkage."""
    errors = []
    cxx = []
    for raw, demangled in symbols:
        if raw in api or demangled.split("(")[0] in board:
            continue
        if raw.startswith("_Z") and demangled.split("(")[0] in api:
            cxx.append(f"RTOS call with C++ linkage (its header needs extern \"C\"): {demangled}")
        else:
            errors.append(f"undefined in the image and not part of the RTOS API: {demangled}")
    return errors, cxx


def section_sizes(map_path):
    """{(output section, folder): bytes} from the map's placed input sections."""
    sizes = collections.Counter()
    placed = re.compile(r"^\s+(?:\S+\s+)?0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    output = None
    with open(map_path, encoding="utf-8") as f:
        lines = iter(f)
        for line in lines:
            if line.startswith("Linker script and memory map"):
                break
        for line in lines:
            if re.match(r"^\.\S+", line):
                output = line.split()[0]
                continue
            m = placed.match(line)
            if not m or output is None or line.lstrip().startswith("*"):
                continue
            sizes[(output, folder_of(m.group(3).strip()))] += int(m.group(2), 16)
    return sizes


def folder_of(obj):
    """The firmware folder an input file comes from, or the library's name."""
    if ".a(" in obj:
        return os.path.basename(obj.split("(")[0])
    m = re.search(r"\.dir/(.*)$", obj)
    path = m.group(1) if m else obj
    if path.startswith("generated/") or "/generated/" in path:
        return "(generated)"
    folder = os.path.dirname(path)
    return folder or "(top)"


def report(sizes, flash_limit, ram_limit):
    by_folder = collections.defaultdict(lambda: [0, 0])
    for (section, folder), n in sizes.items():
        if section in FLASH_SECTIONS:
            by_folder[folder][0] += n
        if section in RAM_SECTIONS:
            by_folder[folder][1] += n
    flash = sum(v[0] for v in by_folder.values())
    ram = sum(v[1] for v in by_folder.values())
    def of(n, limit):
        return f"{n} bytes ({n / 1024:.1f} KB" + (f" of {limit // 1024} KB)" if limit else ")")
    print(f"board image: flash {of(flash, flash_limit)}, static RAM {of(ram, ram_limit)}")
    print(f"{'folder':40} {'flash':>9} {'RAM':>8}")
    for folder, (f, r) in sorted(by_folder.items(), key=lambda kv: -kv[1][0]):
        print(f"{folder:40} {f:9} {r:8}")
    return flash, ram


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--map", required=True)
    ap.add_argument("--sizes-only", action="store_true", help="print the sizes, check nothing")
    ap.add_argument("--elf")
    ap.add_argument("--nm")
    ap.add_argument("--api", nargs="+", help="folders of the RTOS API headers")
    ap.add_argument("--board", nargs="*", default=[],
                    help="headers of what the board port provides (its linker script's and registers' facts)")
    ap.add_argument("--flash-limit", type=lambda s: int(s, 0), default=0)
    ap.add_argument("--ram-limit", type=lambda s: int(s, 0), default=0)
    ap.add_argument("--objects", nargs="*", default=[], help="the firmware's objects (for the double check)")
    ap.add_argument("--double-allowed", nargs="*", default=[], help="folders whose objects may call double helpers")
    ap.add_argument("--record-sections", nargs="*", default=[],
                    help="sections of callback records the RTOS walks; each must hold some")
    ap.add_argument("--cxx-linkage", choices=("error", "warning"), default="error",
                    help="whether an RTOS call with C++ linkage fails the build")
    args = ap.parse_args()
    if args.sizes_only:
        report(section_sizes(args.map), 0, 0)
        return 0
    if not (args.elf and args.nm and args.api and args.flash_limit and args.ram_limit):
        ap.error("the checks need --elf, --nm, --api, --flash-limit and --ram-limit")
    errors, cxx = check_undefined(undefined_symbols(args.nm, args.elf), api_names(args.api),
                                  header_names(args.board))
    errors += double_helpers(args.nm, args.elf, args.objects, args.double_allowed)
    errors += empty_sections(args.nm, args.elf, args.record_sections)
    if args.cxx_linkage == "error":
        errors += cxx
    else:
        for w in sorted(cxx):
            print("board image: warning: " + w, file=sys.stderr)
    flash, ram = report(section_sizes(args.map), args.flash_limit, args.ram_limit)
    if flash > args.flash_limit:
        errors.append(f"the image's {flash} bytes outgrow the {args.flash_limit} bytes of flash below the nvm partition")
    if ram > args.ram_limit:
        errors.append(f"the image's {ram} bytes of static RAM outgrow the {args.ram_limit} bytes the board allows")
    for e in errors:
        print("board image: " + e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
