# Nested loops over nested data: grouping, searching, building results.
students = [
    ("ann", {"math": 90, "art": 72}),
    ("bob", {"math": 65, "art": 88, "music": 70}),
    ("cy", {"art": 95}),
]
best = {}
for name, grades in students:
    for subject in sorted(grades):
        score = grades[subject]
        if subject not in best or score > best[subject][1]:
            best[subject] = (name, score)
for subject in sorted(best):
    print(subject, best[subject])
averages = []
for name, grades in students:
    total = 0
    for s in grades.values():
        total += s
    averages.append((name, total // len(grades)))
print(averages)
pairs = []
for i, (n1, g1) in enumerate(students):
    for n2, g2 in students[i + 1:]:
        shared = sorted(set(g1) & set(g2))
        if shared:
            pairs.append((n1, n2, shared))
print(pairs)
grid = [[r * 3 + c for c in range(3)] for r in range(3)]
diag = []
for r in range(3):
    for c in range(3):
        if r == c:
            diag.append(grid[r][c])
            continue
        if r + c == 2:
            diag.append(-grid[r][c])
print(diag)
