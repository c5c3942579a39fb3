' InStrRev of n / 2 "a"s in a text of n "a"s, 50 times.
Option Explicit
Dim total, k, n, s, p
total = 0
k = 1
n = 160000 ' BENCH_N
s = String(n, "a")
p = String(n \ 2, "a")
While k <= 50
  total = total + InStrRev(s, p)
  k = k + 1
Wend
WScript.Echo "checksum " & total
