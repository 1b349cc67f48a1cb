-- The spectral norm of an infinite matrix, as bench/spectral_norm.py.
local function a(i, j)
  return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1)
end

local function times(u)
  local n, r = #u, {}
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + a(i, j) * u[j + 1] end
    r[i + 1] = s
  end
  return r
end

local function times_transposed(u)
  local n, r = #u, {}
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + a(j, i) * u[j + 1] end
    r[i + 1] = s
  end
  return r
end

local function spectral_norm(n)
  local u, v = {}, nil
  for i = 1, n do u[i] = 1.0 end
  for _ = 1, 10 do
    v = times_transposed(times(u))
    u = times_transposed(times(v))
  end
  local vbv, vv = 0.0, 0.0
  for i = 1, n do vbv = vbv + u[i] * v[i]; vv = vv + v[i] * v[i] end
  return (vbv / vv) ^ 0.5
end

print(string.format("%.4f", spectral_norm(120)))
