# Places that take exactly a tuple refuse an instance of a class derived
# from tuple: class-info arguments, except clauses, the bases of type(), the
# prefixes of startswith and the arguments of %.
class T(tuple):
    pass


class L(list):
    pass


def show(t, fn):
    try:
        print(t, "->", fn())
    except Exception as e:
        print(t, "->", type(e).__name__, e)



def exc():
    try:
        raise ValueError
    except T((KeyError, ValueError)):
        return "caught"


show("isinstance", lambda: isinstance(1, T((int, str))))
show("issubclass", lambda: issubclass(int, T((str, int))))
show("except", exc)
show("type bases", lambda: type("X", T((object,)), {}))
show("startswith", lambda: "abc".startswith(T(("x", "a"))))
show("percent", lambda: "%s-%s" % T((1, 2)))
