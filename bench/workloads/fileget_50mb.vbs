' Writes a file of n bytes (lines of 99 letters and a line feed, written in
' blocks of 100,000 bytes) and reads it whole with ReadAll.
Option Explicit
Dim i, n, block, fso, name, f, text, total
i = 0
n = 50000000 ' BENCH_N
block = ""
For i = 1 To 1000
  block = block & String(99, "a") & vbLf
Next
Set fso = CreateObject("Scripting.FileSystemObject")
name = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
Set f = fso.CreateTextFile(name, True)
For i = 1 To n / 100000
  f.Write block
Next
f.Close
Set f = fso.OpenTextFile(name, 1)
text = f.ReadAll
f.Close
total = Len(text)
fso.DeleteFile name
WScript.Echo "checksum " & total
