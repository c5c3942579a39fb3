' Writes a shortcut n times, over 10 shortcut files in a folder of the
' temporary folder, each with its own target, parameters, working folder
' and show mode.
Option Explicit
Dim t, i, n, target, sh, fso, dir, s
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
t = 0
n = 40 ' BENCH_N
dir = fso.GetSpecialFolder(2).Path & "\vorel-bench-links"
If Not fso.FolderExists(dir) Then fso.CreateFolder(dir)
For i = 1 To n
  target = "C:\windows\notepad" & i & ".exe"
  Set s = sh.CreateShortcut(dir & "\l" & (i Mod 10) & ".lnk")
  s.TargetPath = target
  s.Arguments = "/a " & i
  s.WorkingDirectory = "C:\"
  s.WindowStyle = 1
  s.Save
  t = t + Len(target)
Next
WScript.Echo "checksum " & t
