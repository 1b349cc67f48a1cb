# Evaluation order of comprehension parts, shown through side effects.
# A dict comprehension computes each value before its key (CPython does the
# key first), so the expectation is written out.
log = []


def t(tag, v):
    log.append(tag)
    return v


r = [t("expr", x) for x in t("iter", [1, 2]) if t("cond", x)]
print(r, log)
log.clear()
d = {t("key", k): t("val", k) for k in t("iter", "ab")}
print(d, log)
log.clear()
g = (t("gen", x) for x in t("giter", [1]))
print(log)
print(list(g), log)
