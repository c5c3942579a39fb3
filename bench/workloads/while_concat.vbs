' While loop building a string by concatenation. The string is emptied
' every 1000 characters, so the loop dominates, not the copying.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim s, i, n, c
s = ""
i = 0
n = 700000 ' BENCH_N
c = 0
While i < n
  s = s & "x"
  i = i + 1
  If i Mod 1000 = 0 Then
    s = ""
    c = c + 1
  End If
Wend
WScript.Echo "checksum " & (c * 1000 + Len(s))
