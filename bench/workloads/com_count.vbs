' Reads of a COM property: d.Count of a Scripting.Dictionary.
Option Explicit
Dim d, t, i, n
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1
d.Add "b", 2
d.Add "c", 3
t = 0
n = 100000 ' BENCH_N
For i = 1 To n
  t = t + d.Count
Next
WScript.Echo "checksum " & t
