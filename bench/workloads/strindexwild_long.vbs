' The same search with a regular expression ("." for "?"): a pattern of
' n / 2 characters in a text of n "a"s, no match. (Wine's regular
' expressions take fifty times as long when told to ignore case; the text
' has one case only, so the answer is the same.)
Option Explicit
Dim r, n, s, re
r = 0
n = 160000 ' BENCH_N
s = String(n, "a")
Set re = New RegExp
re.Pattern = String(n \ 2 - 2, "a") & ".b"
r = re.Execute(s).Count
WScript.Echo "checksum " & r
