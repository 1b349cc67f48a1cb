# The array workloads of bench/ulab/compare.py in one program: ulab on the
# board, NumPy under CPython (the runner's ratio is then against NumPy).
try:
    from ulab import numpy as np
    fft = np.fft.fft
except ImportError:
    import numpy as np

    def fft(x):  # NumPy gives one complex array; ulab gives the real and imaginary parts
        spectrum = np.fft.fft(x)
        return spectrum.real, spectrum.imag

small = np.linspace(0, 1, 1000)
large = np.linspace(0, 1, 10000)
signal = np.linspace(-1, 1, 1024)
m = np.eye(8) * 4 + np.ones((8, 8))
total = 0.0
for _ in range(100):
    total += float(np.sum(small * 2.5 + small / 3.0))
    total += float(np.sum(large * 2.5 + large / 3.0))
for _ in range(20):
    re = fft(signal)[0]
    total += float(re[1])
    total += float(np.linalg.inv(m)[0][0])
print(round(total, 0))
