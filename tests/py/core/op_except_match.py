# except clauses whose class is not an exception type: a non-matching
# exception reaching the bad item raises TypeError; a match before it wins.
def probe(exc, clause):
    try:
        try:
            raise exc
        except clause:
            return "caught"
    except TypeError as e:
        return "TypeError: " + str(e)
    except Exception as e:
        return "passed " + type(e).__name__


for exc, clause in [(KeyError("k"), (ValueError, 3)), (ValueError("v"), (ValueError, 3)),
                    (KeyError("k"), 3), (KeyError("k"), "KeyError"), (KeyError("k"), ()),
                    (KeyError("k"), (LookupError,)), (KeyError("k"), ((KeyError,),)),
                    (IndexError("i"), (int, IndexError))]:
    print(type(exc).__name__, repr(clause), "->", probe(exc, clause))
