print("init _ns2")
