' Lists the n files of a folder 50 times, counting the names that end in
' ".txt". The folder ("vorel-bench-itemize" in the temporary folder, shared
' with the Vorel script) is filled on the first run and kept.
Option Explicit
Dim i, total, n, fso, dir, j, f
i = 1
total = 0
n = 10000 ' BENCH_N
Set fso = CreateObject("Scripting.FileSystemObject")
dir = fso.BuildPath(fso.GetSpecialFolder(2), "vorel-bench-itemize-" & n)
If Not fso.FolderExists(dir) Then fso.CreateFolder dir
If Not fso.FileExists(dir & "\f" & n & ".txt") Then
  While i <= n
    fso.CreateTextFile(dir & "\f" & i & ".txt", True).Close
    i = i + 1
  Wend
End If
For j = 1 To 50
  For Each f In fso.GetFolder(dir).Files
    If LCase(Right(f.Name, 4)) = ".txt" Then total = total + 1
  Next
Next
WScript.Echo "checksum " & total
