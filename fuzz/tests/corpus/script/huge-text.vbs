s = String(65536, "(")
For i = 1 To 10 : s = s & s : Next
s = s & "("
On Error Resume Next
x = Eval(s)
Execute s
ExecuteGlobal s
