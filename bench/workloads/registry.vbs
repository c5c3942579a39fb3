' Registry round trips: n stores and n reads of a string value under a key
' of the current user, the key deleted at the end. Checksum: the sum of the
' lengths read, n * 5.
Option Explicit
Dim sh, i, t, n
Set sh = CreateObject("WScript.Shell")
t = 0
n = 20000 ' BENCH_N
For i = 1 To n
  sh.RegWrite "HKCU\Software\VorelBench\v", "x" & (i Mod 10) & "abc", "REG_SZ"
  t = t + Len(sh.RegRead("HKCU\Software\VorelBench\v"))
Next
sh.RegDelete "HKCU\Software\VorelBench\v"
sh.RegDelete "HKCU\Software\VorelBench\"
WScript.Echo "checksum " & t
