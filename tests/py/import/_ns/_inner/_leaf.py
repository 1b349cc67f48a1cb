leaf = "two namespace levels down"
