# Exceptions inside __init__, __enter__ and special methods propagate cleanly.
class Strict:
    created = 0

    def __init__(self, v):
        if v < 0:
            raise ValueError("negative")
        self.v = v
        Strict.created += 1


objs = []
for v in (1, -1, 2):
    try:
        objs.append(Strict(v))
    except ValueError as e:
        print("refused", v, e)
print(len(objs), Strict.created)


class BadEnter:
    def __enter__(self):
        raise RuntimeError("enter failed")

    def __exit__(self, *a):
        print("exit must not run")


try:
    with BadEnter():
        print("body must not run")
except RuntimeError as e:
    print("caught", e)


class BadLen:
    def __len__(self):
        raise KeyError("len")


try:
    len(BadLen())
except KeyError as e:
    print("len raised", e.args)


class BadIter:
    def __iter__(self):
        return self

    def __next__(self):
        raise IndexError("next failed")


try:
    for x in BadIter():
        pass
except IndexError as e:
    print("iteration raised", e.args)


class BadRepr:
    def __repr__(self):
        raise TypeError("no repr")


try:
    text = repr([BadRepr()])
except TypeError as e:
    print("repr raised", e.args)
