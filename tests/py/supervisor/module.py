# tindral-run: --drive :memory:
# The supervisor module outside the main loop: the runtime's attributes, the
# next-code file's checks, typed settings and the refusals.
import os
import supervisor


def attempt(what, f, *args, **kwargs):
    try:
        print(what, repr(f(*args, **kwargs)))
    except Exception as e:
        print(what, type(e).__name__, e.args[0] if e.args else "")


r = supervisor.runtime
print(r.run_reason, r.run_reason is supervisor.RunReason.STARTUP, supervisor.RunReason.REPL_RELOAD)
print(type(r).__name__, r.usb_connected, type(r.serial_bytes_available).__name__, r.ble_workflow, r.display, r.audio)
attempt("safe_mode_reason", getattr, r, "safe_mode_reason")
names = dir(r)
print("safe_mode_reason" in names, [n for n in ["autoreload", "run_reason", "serial_connected"] if n in names])
for value in [0, 255, 256, -1]:
    attempt("brightness %d" % value, setattr, r, "rgb_status_brightness", value)
print(r.rgb_status_brightness)
r.autoreload = 1
print(r.autoreload)
r.autoreload = ""
print(r.autoreload)
print(0 <= supervisor.ticks_ms() < 1 << 29, supervisor.get_previous_traceback(), supervisor.SafeModeReason)

os.mkdir("/app")
with open("/app/main.py", "w") as f:
    f.write("print('app')\n")
os.chdir("/app")
for args, kwargs in [
    (("missing.py",), {}),
    (("main.py\x00.txt",), {}),
    ((5,), {}),
    ((None,), {"working_directory": b"/app"}),
    (("main.py",), {"working_directory": "/nowhere"}),
    (("main.py",), {"working_directory": "/app\x00"}),
    (("main.py",), {"working_directory": "..", "sticky_on_success": True}),
    ((None,), {"reload_on_success": True}),
    ((None,), {}),
    ((), {}),
    (("main.py", "extra"), {}),
]:
    attempt("set_next_code_file %r %r" % (args, kwargs), supervisor.set_next_code_file, *args, **kwargs)
attempt("set_usb_identification", supervisor.set_usb_identification, "maker")
attempt("reset_terminal", supervisor.reset_terminal, 240, 135)

with open("/settings.toml", "w") as f:
    f.write('QUOTED = "12"\nNUMBER = 12\nFLAG = true\nRATIO = 0.5\nBAD = 12abc\n')
for key in ["QUOTED", "NUMBER", "FLAG", "RATIO", "MISSING"]:
    attempt(key, supervisor.get_setting, key, "default")
attempt("BAD", supervisor.get_setting, "BAD")
attempt("key type", supervisor.get_setting, 5)

bar = supervisor.status_bar
print(bar.console, bar.display)
bar.console = 0
bar.display = False
print(bar.console, bar.display)
