print("gc from a file: never used")
