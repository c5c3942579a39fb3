' A Sub call in a loop: the Sub adds i mod 7 to a global.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim t, i, n

Sub AddStep()
  t = t + (i Mod 7)
End Sub

t = 0
n = 800000 ' BENCH_N
For i = 1 To n
  AddStep
Next
WScript.Echo "checksum " & t
