Function Ev(n)
  Ev = Eval("Ev(n + 1)")
End Function
Ev 0
