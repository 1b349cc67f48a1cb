print("broken package starts")
raise RuntimeError("package init failed")
