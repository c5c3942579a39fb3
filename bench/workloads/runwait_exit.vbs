' Starts a console program hidden and waits for it, n times; each ends with
' the exit code i mod 5 and the codes are added.
Option Explicit
Dim t, i, n, sh
Set sh = CreateObject("WScript.Shell")
t = 0
n = 150 ' BENCH_N
For i = 1 To n
  t = t + sh.Run("cmd.exe /c exit " & (i Mod 5), 0, True)
Next
WScript.Echo "checksum " & t
