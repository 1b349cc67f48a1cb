# Shortest paths over a graph whose nodes are named by strings: dict look-ups
# among a few hundred string keys made at run time.


def make_graph(n, degree, seed):
    names = ["node" + str(i) for i in range(n)]
    graph = {}
    x = seed
    for name in names:
        edges = {}
        for _ in range(degree):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
            edges[names[x % n]] = 1 + (x >> 16) % 9
        graph[name] = edges
    return names, graph


def push(heap, item):
    heap.append(item)
    i = len(heap) - 1
    while i > 0:
        parent = (i - 1) >> 1
        if heap[parent][0] <= heap[i][0]:
            break
        heap[parent], heap[i] = heap[i], heap[parent]
        i = parent


def pop(heap):
    last = heap.pop()
    if not heap:
        return last
    top = heap[0]
    heap[0] = last
    i = 0
    n = len(heap)
    while True:
        child = 2 * i + 1
        if child >= n:
            break
        if child + 1 < n and heap[child + 1][0] < heap[child][0]:
            child += 1
        if heap[i][0] <= heap[child][0]:
            break
        heap[i], heap[child] = heap[child], heap[i]
        i = child
    return top


def dijkstra(graph, source):
    dist = {source: 0}
    done = {}
    heap = [(0, source)]
    while heap:
        d, node = pop(heap)
        if node in done:
            continue
        done[node] = True
        for other, weight in graph[node].items():
            nd = d + weight
            if other not in dist or nd < dist[other]:
                dist[other] = nd
                push(heap, (nd, other))
    return dist


names, graph = make_graph(400, 6, 7)
total = 0
for s in range(0, 400, 4):
    dist = dijkstra(graph, names[s])
    total += sum(dist.values()) + len(dist)
print(total)
