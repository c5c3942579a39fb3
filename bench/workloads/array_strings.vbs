' A list of n items "k<number>" (built in chunks of 1000) split into an
' array by Split and joined again; a string of n characters split into an
' array of characters with Mid and joined again. Wine's VBScript has no
' Join: the joins concatenate in chunks of 1000 elements. The checksum is
' the lengths of the two joined strings and the two element counts.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim i, list, n, chunk, a, j, s, c, r, t, m
i = 1
list = ""
n = 200000 ' BENCH_N
chunk = ""
While i <= n
  chunk = chunk & ",k" & i
  If i Mod 1000 = 0 Then
    list = list & chunk
    chunk = ""
  End If
  i = i + 1
Wend
list = Mid(list & chunk, 2)
a = Split(list, ",")
m = UBound(a)
j = ""
chunk = ""
For i = 0 To m
  chunk = chunk & a(i)
  If i Mod 1000 = 999 Then
    j = j & chunk
    chunk = ""
  End If
Next
j = j & chunk
s = String(n \ 10, "x")
s = Replace(s, "x", "abcdefghij")
m = Len(s)
ReDim c(m - 1)
For i = 1 To m
  c(i - 1) = Mid(s, i, 1)
Next
r = ""
chunk = ""
For i = 0 To m - 1
  chunk = chunk & c(i)
  If i Mod 1000 = 999 Then
    r = r & chunk
    chunk = ""
  End If
Next
r = r & chunk
t = Len(j) + Len(r) + UBound(a) + 1 + m
WScript.Echo "checksum " & t
