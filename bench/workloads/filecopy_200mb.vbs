' Writes a file of n bytes (blocks of 1,000,000 bytes) and copies it with
' the system's copy (CopyFile).
Option Explicit
Dim i, n, block, fso, name, copy, f, total
n = 200000000 ' BENCH_N
block = ""
For i = 1 To 100
  block = block & String(99, "a") & vbLf
Next
block = Replace(String(100, "x"), "x", block)
Set fso = CreateObject("Scripting.FileSystemObject")
name = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
copy = name & ".copy"
Set f = fso.CreateTextFile(name, True)
For i = 1 To n / 1000000
  f.Write block
Next
f.Close
fso.CopyFile name, copy, True
total = fso.GetFile(copy).Size
fso.DeleteFile name
fso.DeleteFile copy
WScript.Echo "checksum " & total
