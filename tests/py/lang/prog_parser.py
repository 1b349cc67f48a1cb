# A tiny recursive-descent calculator: recursion, exceptions, closures over state.
class ParseError(Exception):
    pass


def evaluate(src):
    tokens = src.replace("(", " ( ").replace(")", " ) ").split()
    pos = 0

    def peek():
        return tokens[pos] if pos < len(tokens) else None

    def take():
        nonlocal pos
        tok = peek()
        if tok is None:
            raise ParseError("unexpected end")
        pos += 1
        return tok

    def atom():
        tok = take()
        if tok == "(":
            v = expr()
            if take() != ")":
                raise ParseError("missing )")
            return v
        if tok.lstrip("-").isdigit():
            return int(tok)
        raise ParseError("bad token " + tok)

    def term():
        v = atom()
        while peek() in ("*", "/"):
            op = take()
            rhs = atom()
            v = v * rhs if op == "*" else v // rhs
        return v

    def expr():
        v = term()
        while peek() in ("+", "-"):
            op = take()
            rhs = term()
            v = v + rhs if op == "+" else v - rhs
        return v

    result = expr()
    if peek() is not None:
        raise ParseError("trailing " + peek())
    return result


for src in ("1 + 2 * 3", "(1 + 2) * 3", "10 / 3 - -2", "2 * (3 + (4 - 1)) * 2", "1 +", "(1 + 2", "1 2", "7 / 0"):
    try:
        print(src, "=", evaluate(src))
    except ParseError as e:
        print(src, "->", "ParseError:", e)
    except ZeroDivisionError:
        print(src, "->", "ZeroDivisionError")
