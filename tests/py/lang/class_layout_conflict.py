# A class may have one native base at most; two built-in bases are refused
# when the class is made, even two exception types.
for bases in ((list, dict), (ValueError, KeyError), (int, str)):
    try:
        type("Both", bases, {})
        print("made")
    except TypeError as e:
        print("TypeError:", e)


class Fine(list, object):
    pass


print(Fine([1]), len(Fine()))
