# from .m import * inside a package module takes that module's public names.
import _tree._star_init as m
print(m.value, m.sub_value, hasattr(m, "_a"))
