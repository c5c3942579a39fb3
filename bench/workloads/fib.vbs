' A recursive function: fib(n) computed the slow way.
Option Explicit
Dim r, n

Function Fib(k)
  If k < 2 Then
    Fib = k
  Else
    Fib = Fib(k - 1) + Fib(k - 2)
  End If
End Function

n = 27 ' BENCH_N
r = Fib(n)
WScript.Echo "checksum " & r
