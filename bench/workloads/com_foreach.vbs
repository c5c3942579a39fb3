' For Each over the keys ("k1" ... "kn") of a Scripting.Dictionary of n items, each read back.
Option Explicit
Dim d, t, i, n, k
Set d = CreateObject("Scripting.Dictionary")
n = 10000 ' BENCH_N
For i = 1 To n
  d.Add "k" & i, i
Next
t = 0
For Each k In d
  t = t + d.Item(k)
Next
WScript.Echo "checksum " & t
