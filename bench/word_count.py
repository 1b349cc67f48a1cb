# Counting words: splitting text, indexing and slicing strings, and a dict of
# string keys made at run time.

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau "
         "upsilon phi chi psi omega").split()


def make_text(n, seed):
    x = seed
    out = []
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        w = WORDS[x % len(WORDS)]
        out.append(w + str(x % 37) if x & 64 else w)
    return " ".join(out)


def count(text):
    counts = {}
    for word in text.split():
        if word[0] == "a" or word[-1] == "a":
            word = word[1:-1] or word
        counts[word] = counts.get(word, 0) + 1
    return counts


def letters(text):
    seen = {}
    for i in range(0, len(text), 3):
        c = text[i]
        seen[c] = seen.get(c, 0) + 1
    return seen


text = make_text(1500, 11)
total = 0
for _ in range(20):
    c = count(text)
    total += len(c) + max(c.values())
    total += len(letters(text))
print(total)
