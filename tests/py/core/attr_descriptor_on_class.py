# A descriptor read through the class itself is the descriptor object: only
# reads through an instance call __get__ (and super() reads); a property read
# from the class is the property.
class Getter:
    def __get__(self, obj, owner):
        return "got"


class Holder:
    g = Getter()

    @property
    def p(self):
        return "prop"


class Sub(Holder):
    def read(self):
        return super().g


print(type(Holder.g).__name__, Holder().g, type(Sub.g).__name__, Sub().read())
print(type(Holder.p).__name__, Holder().p, Sub().p)
