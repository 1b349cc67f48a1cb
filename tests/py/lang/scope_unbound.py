# A name assigned anywhere in a function is local everywhere in it.
count = 10


def uses_before_assign():
    total = count
    count = 5
    return total


def delete_then_use():
    v = 1
    del v
    return v


def maybe_assigned(flag):
    if flag:
        value = "set"
    return value


for fn in (uses_before_assign, delete_then_use, lambda: maybe_assigned(False)):
    try:
        fn()
    except NameError as e:
        print("NameError:", e)
print(maybe_assigned(True))


def closure_unbound():
    def inner():
        return late

    r = None
    try:
        r = inner()
    except NameError as e:
        r = str(e)
    late = 1
    return r


print(closure_unbound())
try:
    print(never_defined)
except NameError as e:
    print("NameError:", e)
