# Decorators are evaluated top to bottom and applied bottom to top, on
# functions and classes alike; their arguments are evaluated at definition.
log = []
tags = {}


def tag(name):
    log.append("make " + name)

    def deco(obj):
        log.append("apply " + name)
        tags[obj] = tags.get(obj, ()) + (name,)
        return obj
    return deco


@tag("outer")
@tag("inner")
def f():
    return "f"


@tag("cls")
class C:
    @staticmethod
    @tag("static")
    def s():
        return "s"


print(f(), tags[f], tags[C], C.s(), log)
