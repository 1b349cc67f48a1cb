# Functions with many locals, many parameters and long jump distances.
def many_locals():
    v0 = 0
    v1 = 3
    v2 = 6
    v3 = 9
    v4 = 12
    v5 = 15
    v6 = 18
    v7 = 21
    v8 = 24
    v9 = 27
    v10 = 30
    v11 = 33
    v12 = 36
    v13 = 39
    v14 = 42
    v15 = 45
    v16 = 48
    v17 = 51
    v18 = 54
    v19 = 57
    v20 = 60
    v21 = 63
    v22 = 66
    v23 = 69
    v24 = 72
    v25 = 75
    v26 = 78
    v27 = 81
    v28 = 84
    v29 = 87
    v30 = 90
    v31 = 93
    v32 = 96
    v33 = 99
    v34 = 102
    v35 = 105
    v36 = 108
    v37 = 111
    v38 = 114
    v39 = 117
    return v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9 + v10 + v11 + v12 + v13 + v14 + v15 + v16 + v17 + v18 + v19 + v20 + v21 + v22 + v23 + v24 + v25 + v26 + v27 + v28 + v29 + v30 + v31 + v32 + v33 + v34 + v35 + v36 + v37 + v38 + v39


print(many_locals())


def many_params(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19, p20, p21, p22, p23, p24, p25, p26, p27, p28, p29, *rest, **kw):
    return p0 + p29 + len(rest) + len(kw), p15


print(many_params(*range(35), a=1, b=2))
print(many_params(**{'p%d' % i: i for i in range(30)}))


def long_jumps(x):
    total = 0
    for i in range(3):
        if x > i:
            total += x * 0 - i
            total += x * 1 - i
            total += x * 2 - i
            total += x * 3 - i
            total += x * 4 - i
            total += x * 5 - i
            total += x * 6 - i
            total += x * 7 - i
            total += x * 8 - i
            total += x * 9 - i
            total += x * 10 - i
            total += x * 11 - i
            total += x * 12 - i
            total += x * 13 - i
            total += x * 14 - i
            total += x * 15 - i
            total += x * 16 - i
            total += x * 17 - i
            total += x * 18 - i
            total += x * 19 - i
            total += x * 20 - i
            total += x * 21 - i
            total += x * 22 - i
            total += x * 23 - i
            total += x * 24 - i
            total += x * 25 - i
            total += x * 26 - i
            total += x * 27 - i
            total += x * 28 - i
            total += x * 29 - i
            total += x * 30 - i
            total += x * 31 - i
            total += x * 32 - i
            total += x * 33 - i
            total += x * 34 - i
            total += x * 35 - i
            total += x * 36 - i
            total += x * 37 - i
            total += x * 38 - i
            total += x * 39 - i
            total += x * 40 - i
            total += x * 41 - i
            total += x * 42 - i
            total += x * 43 - i
            total += x * 44 - i
            total += x * 45 - i
            total += x * 46 - i
            total += x * 47 - i
            total += x * 48 - i
            total += x * 49 - i
            total += x * 50 - i
            total += x * 51 - i
            total += x * 52 - i
            total += x * 53 - i
            total += x * 54 - i
            total += x * 55 - i
            total += x * 56 - i
            total += x * 57 - i
            total += x * 58 - i
            total += x * 59 - i
        else:
            try:
                total -= 0
                total -= 1
                total -= 2
                total -= 3
                total -= 4
                total -= 5
                total -= 6
                total -= 7
                total -= 8
                total -= 9
                total -= 10
                total -= 11
                total -= 12
                total -= 13
                total -= 14
                total -= 15
                total -= 16
                total -= 17
                total -= 18
                total -= 19
                total -= 20
                total -= 21
                total -= 22
                total -= 23
                total -= 24
                total -= 25
                total -= 26
                total -= 27
                total -= 28
                total -= 29
                total -= 30
                total -= 31
                total -= 32
                total -= 33
                total -= 34
                total -= 35
                total -= 36
                total -= 37
                total -= 38
                total -= 39
                if x < -100:
                    raise ValueError
            except ValueError:
                total = -1
            continue
    return total


print([long_jumps(x) for x in (-200, 0, 1, 5)])


def nested_blocks(n):
    for i0 in range(2):
        if n > 1:
            for i2 in range(2):
                if n > 3:
                    for i4 in range(2):
                        if n > 5:
                            for i6 in range(2):
                                if n > 7:
                                    for i8 in range(2):
                                        if n > 9:
                                            for i10 in range(2):
                                                if n > 11:
                                                    n += 1
    return n


print(nested_blocks(0), nested_blocks(5))
