' Builds a string of n characters by concatenation, one character per pass.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim s, i, n
s = ""
i = 0
n = 100000 ' BENCH_N
While i < n
  s = s & "x"
  i = i + 1
Wend
WScript.Echo "checksum " & Len(s)
