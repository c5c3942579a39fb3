' Every item of a list of n items ("1,2,3,...", built in chunks of 1000),
' taken apart with Split, adding up their lengths.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim i, total, list, n, chunk, a
i = 1
total = 0
list = ""
n = 100000 ' BENCH_N
chunk = ""
While i <= n
  chunk = chunk & "," & i
  If i Mod 1000 = 0 Then
    list = list & chunk
    chunk = ""
  End If
  i = i + 1
Wend
list = Mid(list & chunk, 2)
a = Split(list, ",")
For i = 0 To UBound(a)
  total = total + Len(a(i))
Next
WScript.Echo "checksum " & total
