' Fills an array of n elements with their subscripts, then reads every
' element back and adds its low byte. The checksum is the sum.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim i, t, a, n, m
i = 0
t = 0
n = 1000000 ' BENCH_N
ReDim a(n - 1)
m = n - 1
For i = 0 To m
  a(i) = i
Next
For i = 0 To m
  t = t + (a(i) And 255)
Next
WScript.Echo "checksum " & t
