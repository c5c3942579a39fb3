' Counted loop adding integers: n additions, in For loops of 1000.
' After each inner loop the sum is brought back down, so that it stays
' inside 32 bits (a Long) and never turns into a Double.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim x, i, j, n, m
x = 0
n = 1200000 ' BENCH_N
m = n \ 1000
For j = 1 To m
  For i = 1 To 1000
    x = x + i
  Next
  x = x - 500000
Next
WScript.Echo "checksum " & x
