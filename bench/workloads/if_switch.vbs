' If/ElseIf/Else and Select Case dispatch in a loop.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim t, i, a, k, n
t = 0
n = 400000 ' BENCH_N
For i = 1 To n
  a = i Mod 3
  If a = 1 Then
    t = t + 1
  ElseIf a = 2 Then
    t = t + 2
  Else
    t = t + 3
  End If
  k = i Mod 4
  Select Case k
    Case 0
      t = t + 4
    Case 1
      t = t + 5
    Case 2
      t = t + 6
    Case 3
      t = t + 7
  End Select
Next
WScript.Echo "checksum " & t
