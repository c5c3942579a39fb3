' A loop of function calls: each call adds its two arguments.
Option Explicit
Dim t, i, n

Function AddMod(a, b)
  AddMod = a + (b Mod 7)
End Function

t = 0
n = 400000 ' BENCH_N
For i = 1 To n
  t = AddMod(t, i)
Next
WScript.Echo "checksum " & t
