# float() and complex() of instances of classes derived from int, float, str
# and complex: the class's own __float__ or __complex__ decides; without one
# the native value does.
class IntF(int):
    def __float__(self):
        return 0.25

class FloatF(float):
    def __float__(self):
        return 7.5

class StrF(str):
    def __float__(self):
        return 3.5

class FloatC(float):
    def __complex__(self):
        return 2j

class IntBoth(int):
    def __float__(self):
        return 1.5
    def __complex__(self):
        return 3j

class PlainI(int):
    pass

class PlainS(str):
    pass

class PlainC(complex):
    pass

class StrC(str):
    def __complex__(self):
        return 5j

class Bad(float):
    def __float__(self):
        return 1

class BadC(int):
    def __complex__(self):
        return 1.0

print(float(IntF(3)), float(FloatF(2.0)), float(StrF("9")), float(PlainI(4)), float(PlainS(" 2.5 ")))
print(complex(FloatC(1.0)), complex(IntBoth(2)), float(IntBoth(2)), complex(IntF(3)), complex(PlainI(6)))
print(complex(PlainC(1 + 2j)), complex(PlainS("1+2j")), complex(StrC("4")), complex(FloatF(2.0), IntF(1)))
print(IntF(3) + 0.5, FloatF(2.0) * 2, StrF("ab") + "c")
for bad in (Bad(1.0), BadC(1)):
    try:
        complex(bad) if isinstance(bad, int) else float(bad)
    except TypeError:
        print("TypeError", type(bad).__name__)
