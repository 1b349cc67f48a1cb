# Replacing, stripping and splitting text with multi-byte characters keeps
# every character whole.
from _check import table
table([lambda: 'é'.replace('', '-'), lambda: 'éa'.replace('', '|', 2), lambda: 'ab'.replace('', 'é'), lambda: 'éè'.replace('', '', 5),
       lambda: 'éaé'.strip('é'), lambda: 'éaè'.strip('è'), lambda: 'èaé'.lstrip('é'), lambda: 'aéb'.rstrip('è'),
       lambda: 'éèéa'.lstrip('èé'), lambda: '日本語'.strip('語日'), lambda: '\U0001f600x\U0001f600'.strip('\U0001f600'),
       lambda: 'aéb'.split('é'), lambda: 'éé'.split('é'), lambda: 'a é b'.split(), lambda: 'é\né'.splitlines(),
       lambda: 'é,è'.partition(','), lambda: 'aéaé'.rpartition('a'), lambda: 'é' * 3, lambda: 'é' + 'è', lambda: 'éè'[::1],
       lambda: 'xéy'.replace('é', 'ee'), lambda: 'ééé'.replace('é', '', 2), lambda: 'é'.join('abc'), lambda: 'a'.join('éè'),
       lambda: 'éè'.encode().decode(), lambda: len('\U0001f600'.encode()), lambda: list('a\U0001f600é'), lambda: 'éa'.find('a'),
       lambda: 'éa'.index('a', 1), lambda: 'éaa'.count('a', 1), lambda: 'éab'.startswith('a', 1), lambda: 'éab'.endswith('a', 0, 2)])
for t in ['é', 'éè', 'aéb', '日本語テ']:
    print([t.replace('', '.', n) for n in range(-1, 5)], [t.strip(c) for c in ('', t[:1], t[-1:], t)])
