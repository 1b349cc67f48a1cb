# Class members replaced, deleted and shadowed at run time; inherited hashing rules.
class A:
    x = 1
    def m(self): return "method"
a = A()
a.m = lambda: "instance callable"
print(a.m(), A().m(), A.m(a))
del A.x
print(hasattr(A, "x"), hasattr(a, "x"))
A.y = staticmethod(lambda v: v * 2)
print(A.y(3), a.y(4))
class B(A):
    @staticmethod
    def y(v): return v * 10
print(B.y(3), B().y(1), A.y(1))
class P:
    def _get(self): return self._v
    def _del(self): print("deleter"); del self._v
    v = property(_get, None, _del)
p = P(); p._v = 3
print(p.v)
del p.v
print(hasattr(p, "_v"))
class E:
    def __eq__(self, o): return True
class F(E): pass
for cls in (E, F):
    try:
        hash(cls())
        print(cls.__name__, "hashable")
    except TypeError:
        print(cls.__name__, "unhashable")
class G:
    def __eq__(self, o): return True
    def __hash__(self): return 1
class H(G): pass
print(hash(H()), H() == 5)
def method_outside(self): return "outside " + type(self).__name__
class I:
    m = method_outside
print(I().m())
