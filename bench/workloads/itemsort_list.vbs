' Sorts a list of n items "k<number>" in scrambled order (built in chunks
' of 1000): Split, then a stable bottom-up merge sort (VBScript has no sort
' of its own). The checksum is the length the sorted list has when joined
' (Wine's VBScript has no Join), or -1 when the order is wrong.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim i, list, n, chunk, a, b, t, w, lo, md, hi, p, q, k, m, bad
i = 1
list = ""
n = 100000 ' BENCH_N
chunk = ""
While i <= n
  chunk = chunk & ",k" & ((i * 7919) Mod 100003)
  If i Mod 1000 = 0 Then
    list = list & chunk
    chunk = ""
  End If
  i = i + 1
Wend
list = Mid(list & chunk, 2)
a = Split(list, ",")
m = UBound(a) + 1
ReDim b(m - 1)
w = 1
While w < m
  lo = 0
  While lo < m
    md = lo + w
    If md > m Then md = m
    hi = lo + 2 * w
    If hi > m Then hi = m
    p = lo
    q = md
    k = lo
    While k < hi
      If q >= hi Then
        b(k) = a(p)
        p = p + 1
      ElseIf p < md Then
        If a(p) <= a(q) Then
          b(k) = a(p)
          p = p + 1
        Else
          b(k) = a(q)
          q = q + 1
        End If
      Else
        b(k) = a(q)
        q = q + 1
      End If
      k = k + 1
    Wend
    lo = hi
  Wend
  t = a
  a = b
  b = t
  w = w * 2
Wend
t = m - 1
bad = 0
For i = 0 To m - 1
  t = t + Len(a(i))
  If i > 0 Then
    If a(i - 1) > a(i) Then bad = 1
  End If
Next
If bad = 1 Then t = -1
WScript.Echo "checksum " & t
