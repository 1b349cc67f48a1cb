# finally blocks meeting return, continue, nested handlers and with blocks.
def f():
    try:
        return 1
    finally:
        print("fin")
print(f())
def g():
    for i in range(3):
        try:
            return i
        finally:
            if i == 0:
                continue
print(g())
def h():
    x = 0
    while True:
        try:
            x += 1
            if x < 3:
                continue
            return x
        finally:
            print("h fin", x)
print(h())
def deep():
    try:
        try:
            try:
                raise ValueError(1)
            finally:
                print("f1")
        finally:
            print("f2")
    except ValueError as e:
        print("caught", e.args)
    finally:
        print("f3")
deep()
def exc_in_except():
    try:
        raise ValueError
    except ValueError:
        try:
            raise KeyError
        except KeyError:
            pass
        raise
try:
    exc_in_except()
except ValueError:
    print("re-raised ValueError after nested handler")
except KeyError:
    print("wrong: KeyError")
def loop_ret():
    for x in [1,2]:
        for y in [3,4]:
            try:
                if y == 4:
                    return (x, y)
            finally:
                print("inner fin", x, y)
print(loop_ret())
class CM:
    def __enter__(self): return 1
    def __exit__(self, *a): print("exit", a[0]); return True
def wret():
    with CM():
        raise ValueError
    return "after with"
print(wret())
def wbreak():
    for i in range(3):
        with CM() as v:
            if i == 1:
                break
    return i
print(wbreak())
try:
    try:
        raise ValueError("a")
    except ValueError as e:
        raise
except ValueError as e2:
    print(e2.__context__)
x = 0
try:
    x = 1
except:
    x = 2
else:
    x += 10
finally:
    x += 100
print(x)
