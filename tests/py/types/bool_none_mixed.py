# bool and None in arithmetic, indexing, comparisons and formatting.
from _check import table
table([lambda: True + 1, lambda: True * 'ab', lambda: False * [1], lambda: ~True, lambda: -False, lambda: True == 1, lambda: True is 1 if False else True, lambda: {True: 'a'}[1], lambda: [10, 20][True],
       lambda: 'ab'[False], lambda: sum([True, True, False]), lambda: True < 2, lambda: bool(), lambda: bool(0), lambda: bool(-1),
       lambda: bool([0]), lambda: bool(None), lambda: None == None, lambda: None == 0, lambda: None < 1, lambda: str(None), lambda: repr(True),
       lambda: int(False), lambda: float(False), lambda: True / 2 > 0, lambda: True // 1, lambda: False % 1, lambda: divmod(True, 1),
       lambda: 5 if None else 6, lambda: not [], lambda: [] or 'x', lambda: 0 and 1, lambda: 1 and 2, lambda: '' or None, 
       lambda: type(True).__name__, lambda: hash(None) == hash(None), lambda: len(None),
       lambda: None + 1, lambda: [None, False] == [None, 0], lambda: (True, 1) == (1, True), lambda: True in [1], lambda: 1 in [True],
       lambda: 0 in (False,), lambda: 'True' == str(True), lambda: '%d %s %r' % (True, False, None), lambda: '{} {!r}'.format(False, True)])
