# locale, warnings, traceback, codeop and atexit: their messages, filters,
# printed forms and the exit callbacks that run after the program's end.
import atexit
import codeop
import locale
import traceback
import warnings
print(locale.getlocale())
warnings.warn("first")
warnings.simplefilter("ignore"); warnings.warn("hidden")
warnings.simplefilter("always"); warnings.warn("shown", Warning)
warnings.simplefilter("error")
try:
    warnings.warn("x")
except Warning as e:
    print("raised", type(e).__name__, e.args)
for f in (lambda: warnings.simplefilter("default"), lambda: warnings.warn("x", category=ValueError), lambda: warnings.warn("x", 5), lambda: warnings.warn(3)):
    try: f()
    except Exception as e: print(type(e).__name__, e)
def f():
    raise ValueError("boom")
try:
    f()
except ValueError as e:
    err = e
traceback.print_exception(err)
traceback.print_exception(None, err, None)
traceback.print_exception(err, limit=0)
tb_before = err.__traceback__
try:
    raise RuntimeError("outer") from err
except RuntimeError as e:
    outer = e
traceback.print_exception(outer, chain=False)
traceback.print_exception(outer)
print(outer.__cause__ is err, err.__traceback__ is tb_before)

out = traceback.format_exception(err)
print(type(out), len(out), repr(out[0]))
for g in (lambda: traceback.print_exception(err, value=err), lambda: traceback.format_exception(err, file=1), lambda: traceback.print_exception(5), lambda: traceback.print_exception(None, err, 5)):
    try: g()
    except Exception as e: print(type(e).__name__, e)
print(codeop.compile_command("if x:"), type(codeop.compile_command("1+1")).__name__)
try: codeop.compile_command(b"1")
except TypeError as e: print("TypeError", e)
def bye(*a, **k): print("bye", a, sorted(k.items()))
print(atexit.register(bye, 1, k=2) is bye)
atexit.register(bye, 2)
atexit.register(lambda: 1/0)
atexit.register(bye, 3)
def gone(): print("never")
atexit.register(gone); atexit.register(gone); atexit.unregister(gone)
try: atexit.register(5)
except TypeError as e: print(e)
