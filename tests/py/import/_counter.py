print("counter module body runs")
