print("plain runs once")
x = 5
