ok = 1
if ok
    pass
