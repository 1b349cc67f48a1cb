"""The board image's check (tools/board_image.py), with a stand-in nm and map."""
import os
import stat
import subprocess
import sys

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "board_image.py")

# A map as GNU ld writes it: a long input section name wraps onto its own line.
MAP = """Archive member included to satisfy reference by file (symbol)

Discarded input sections

 .text.unused   0x00000000       0x40 CMakeFiles/tindral_fw.dir/py/gc.cpp.obj

Linker script and memory map

.text           0x00026000     0x1000
 *(.text .text.*)
 .text.gc_collect
                0x00026000      0x200 CMakeFiles/tindral_fw.dir/py/gc.cpp.obj
                0x00026000                gc_collect
 .text.vm       0x00026200      0x300 CMakeFiles/tindral_fw.dir/py/vm.cpp.obj
 *fill*         0x00026500        0x2
 .text.memcpy   0x00026504       0x10 /usr/lib/arm-none-eabi/lib/libc_nano.a(lib_a-memcpy.o)
 .rodata.pools  0x00026514      0x100 CMakeFiles/tindral_fw.dir/generated/qstr_pools.cpp.obj
.data           0x20000000       0x20 load address 0x00027000
 .data.x        0x20000000       0x20 CMakeFiles/tindral_fw.dir/extmod/modre.cpp.obj
.bss            0x20000020       0x40
 .bss.heap      0x20000020       0x40 CMakeFiles/tindral_fw.dir/py/gc.cpp.obj
.debug_info     0x00000000     0x9999
 .debug_info    0x00000000     0x9999 CMakeFiles/tindral_fw.dir/py/gc.cpp.obj
"""

HEADER = """extern "C" {
int k_sem_take(k_sem* sem, k_timeout_t timeout);
const device* device_get_binding(const char* name);
}
"""


def fake_nm(tmp_path, undefined, defined):
    """An nm that answers -u (raw, and -C demangled) and --defined-only from the given lists."""
    nm = tmp_path / "nm"
    nm.write_text(f"""#!/usr/bin/env python3
import sys
undefined = {undefined!r}
if "-u" in sys.argv:
    for raw, demangled in undefined:
        print("         U " + (demangled if "-C" in sys.argv else raw))
else:
    for name in {defined!r}:
        print("00001000 T " + name)
""")
    nm.chmod(nm.stat().st_mode | stat.S_IEXEC)
    return nm


def check(tmp_path, undefined, defined=(), flash_limit="0x10000", cxx="error"):
    (tmp_path / "image.map").write_text(MAP)
    api = tmp_path / "api"
    api.mkdir(exist_ok=True)
    (api / "kernel.h").write_text(HEADER)
    nm = fake_nm(tmp_path, list(undefined), list(defined))
    return subprocess.run([sys.executable, TOOL, "--elf", str(tmp_path / "image.elf"), "--map",
                           str(tmp_path / "image.map"), "--nm", str(nm), "--api", str(api),
                           "--flash-limit", flash_limit, "--ram-limit", "0x1000", "--cxx-linkage", cxx],
                          capture_output=True, text=True)


def test_sizes_per_folder_come_from_the_placed_sections(tmp_path):
    p = check(tmp_path, [("k_sem_take", "k_sem_take")])
    assert p.returncode == 0, p.stderr
    rows = {line.split()[0]: line.split()[1:] for line in p.stdout.splitlines()[2:]}
    # gc's wrapped section and its bss; the discarded and debug sections count nowhere.
    assert rows["py"] == ["1280", "64"]
    assert rows["extmod"] == ["32", "32"]
    assert rows["(generated)"] == ["256", "0"]
    assert rows["libc_nano.a"] == ["16", "0"]
    assert "flash 1584 bytes" in p.stdout and "static RAM 96 bytes" in p.stdout


def test_only_the_rtos_api_may_stay_unresolved(tmp_path):
    cases = [
        ([("k_sem_take", "k_sem_take")], [], 0, ""),
        ([("_sbrk", "_sbrk")], [], 1, "not part of the RTOS API: _sbrk"),
        ([("_Z9qx_helperv", "qx_helper()")], [], 1, "not part of the RTOS API: qx_helper()"),
        ([("_Z18device_get_bindingPKc", "device_get_binding(char const*)")], [], 1, "C++ linkage"),
        ([], ["__aeabi_dmul"], 1, "double arithmetic in the image (emulated on this FPU): __aeabi_dmul"),
        ([], ["__aeabi_d2f", "__aeabi_ul2f"], 0, ""),
    ]
    for undefined, defined, status, text in cases:
        p = check(tmp_path, undefined, defined)
        assert p.returncode == status, (undefined, defined, p.stderr)
        assert text in p.stderr


def test_cxx_linkage_can_be_a_warning_and_the_flash_limit_holds(tmp_path):
    p = check(tmp_path, [("_Z18device_get_bindingPKc", "device_get_binding(char const*)")], cxx="warning")
    assert p.returncode == 0 and "warning: RTOS call with C++ linkage" in p.stderr
    p = check(tmp_path, [], flash_limit="0x400")
    assert p.returncode == 1 and "outgrow the 1024 bytes of flash" in p.stderr
