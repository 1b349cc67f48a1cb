# Errors from classes and instances, with the runtime's texts.
def show(fn):
    try:
        fn()
    except Exception as e:
        print(type(e).__name__ + ":", e)


class BadInit:
    def __init__(self):
        return 5


class Plain:
    pass


show(lambda: BadInit())
show(lambda: Plain()())
show(lambda: Plain().missing)
show(lambda: Plain.missing)
show(lambda: type("N", (), {}, 4))
show(lambda: issubclass(1, int))
show(lambda: issubclass(int, 1))
show(lambda: super(1, Plain()))


class RO:
    @property
    def p(self):
        return 1


def set_ro():
    RO().p = 2


show(set_ro)
show(lambda: object.__new__(int))
