# errno.NAME is folded to its number when the code is compiled, but only for
# a name the module has: any other name must compile and then raise
# AttributeError when run, in a file as in compile() and eval().
import errno


def missing():
    return errno.ENOSUCH


try:
    missing()
except AttributeError:
    print("missing in a file: AttributeError")

for name in ("ENOTDIR", "EPIPE", "ENOSUCH", "ENOENT", "EROFS", "errorcode", "__name__"):
    for mode in ("eval", "exec"):
        code = compile("errno." + name, "<fold>", mode)
        try:
            got = eval(code)
            same = mode == "exec" or got == getattr(errno, name)
        except AttributeError:
            same = not hasattr(errno, name)
        print(name, mode, same)
