# A closure's cells travel as its leading positional arguments, so the
# argument count in its errors includes them; keyword errors name the argument.
def outer():
    v = 1

    def f(a, b):
        return v

    def g(a, *, key):
        return v

    for call in (lambda: f(1), lambda: f(1, 2, 3), lambda: g(1), lambda: g(1, kee=2), lambda: f(1, a=2)):
        try:
            call()
        except TypeError as e:
            print("TypeError:", e)


outer()
