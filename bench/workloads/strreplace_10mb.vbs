' Replace on a string of n characters ("abcdefghij" repeated): every "def"
' becomes "XY", then every "XY" becomes "def" again.
Option Explicit
Dim n, s, t, u
n = 10000000 ' BENCH_N
s = Replace(String(n \ 10, "a"), "a", "abcdefghij")
t = Replace(s, "def", "XY")
u = Replace(t, "XY", "def")
WScript.Echo "checksum " & (Len(t) + Len(u))
