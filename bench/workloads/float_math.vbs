' Floating-point arithmetic in a loop; f settles near 1.0000002 and g
' sums it.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim f, g, i, n
f = 1.0
g = 0.0
n = 650000 ' BENCH_N
For i = 1 To n
  f = f * 1.0000001 + 0.5
  f = f / 1.5
  g = g + f
Next
WScript.Echo "checksum " & g
