import _selfimport as me
print("self import sees", me.__name__)
