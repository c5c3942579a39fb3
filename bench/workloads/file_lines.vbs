' Writes n lines ("line 1", "line 2", ...) to a temporary file with
' WriteLine, then reads them back with ReadLine, adding up their lengths.
Option Explicit
Dim i, total, line, n, fso, name, f
i = 1
total = 0
line = ""
n = 1000000 ' BENCH_N
Set fso = CreateObject("Scripting.FileSystemObject")
name = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
Set f = fso.CreateTextFile(name, True)
While i <= n
  f.WriteLine "line " & i
  i = i + 1
Wend
f.Close
Set f = fso.OpenTextFile(name, 1)
' n ReadLine calls: Wine's AtEndOfStream stops the script with an error
' on a file of a million lines.
For i = 1 To n
  line = f.ReadLine
  total = total + Len(line)
Next
f.Close
fso.DeleteFile name
WScript.Echo "checksum " & total
