# Runs a test program under CPython with the helpers the VM tests' stand-ins
# provide natively; an exception that escapes prints "!" and its type name.
import sys


def ename(e):
    return type(e).__name__


def emsg(e):
    return str(e)


class cm:
    def __init__(self, swallow=False):
        self.swallow = swallow

    def __enter__(self):
        print('enter')
        return self

    def __exit__(self, t, v, tb):
        print('exit', ename(v) if v is not None else None)
        return self.swallow


class stopper:
    def __init__(self, n, v):
        self.left, self.next, self.value = n, 0, v

    def __iter__(self):
        return self

    def __next__(self):
        if self.left == 0:
            raise StopIteration(self.value)
        self.left -= 1
        self.next += 1
        return self.next - 1


env = {'ename': ename, 'emsg': emsg, 'cm': cm, 'stopper': stopper, '__name__': '__main__'}
with open(sys.argv[1]) as f:
    src = f.read()
try:
    exec(compile(src, '<test>', 'exec'), env)
except BaseException as e:
    print('!' + ename(e))
