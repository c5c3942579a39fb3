' Sorts an array of n strings "k<number>" in scrambled order with a stable
' bottom-up merge sort (VBScript has no sort of its own). The checksum is
' the total length of the sorted strings plus n - 1, or -1 when the order
' is wrong.
' The busiest variables are declared first: Wine's VBScript finds a global
' faster the earlier it was declared.
Option Explicit
Dim i, a, n, m, b, t, w, lo, md, hi, p, q, k, bad
i = 0
n = 100000 ' BENCH_N
ReDim a(n - 1)
m = n - 1
For i = 0 To m
  a(i) = "k" & (((i + 1) * 7919) Mod 100003)
Next
m = n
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
m = n - 1
t = m
bad = 0
For i = 0 To m
  t = t + Len(a(i))
  If i > 0 Then
    If a(i - 1) > a(i) Then bad = 1
  End If
Next
If bad = 1 Then t = -1
WScript.Echo "checksum " & t
