# sys: identity, argv, path (readable, assignable, in effect for the next
# import), modules, exit, the standard streams, and the constant table.
import sys

print(sys.argv, sys.path)
print(sys.maxsize, type(sys.maxsize).__name__, sys.maxsize + 1, sys.maxsize == 2 ** 31 - 1)
print(sys.byteorder, sys.platform)
print(sys.version)
print(sys.version_info, sys.version_info[0])
impl = sys.implementation
print(impl.name, impl.version, hex(impl._qxy), impl._machine == impl._machine.strip() != "")
print(impl)

saved = sys.path
sys.path = []
try:
    import _path_probe
except ImportError:
    print("not found with an empty path")
sys.path.append("")
import _path_probe

print(_path_probe.value, "_path_probe" in sys.modules, type(sys.modules).__name__)
sys.path = saved
print(sys.path)

try:
    sys.version = "other"
except (AttributeError, TypeError) as e:
    print("refused", type(e).__name__)
print(sys.version == "3.4.0; Tindral 11.0.0-beta.0 on 2026-11-24")

for args in [(), (3,), ("message",), (None,)]:
    try:
        sys.exit(*args)
    except SystemExit as e:
        print("SystemExit", e.args)

print(sys.stdin, sys.stdout, sys.stderr)
print(sys.stdout.write("out\n"), sys.stderr.write("err\n"))
try:
    sys.stdin.write("x")
except OSError as e:
    print("stdin write", e.args[0])
try:
    sys.stdout.read(1)
except OSError as e:
    print("stdout read", e.args[0])
print(sys.stdout.close() is sys.stdout)
with sys.stdout as s:
    print(s is sys.stdout)
