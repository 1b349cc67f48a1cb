print("half package loads")
