s = String(65535, "(")
For i = 1 To 10 : s = s & s : Next
s = s & "("
On Error Resume Next
x = Eval(s)
Execute s
ExecuteLoopGlobal s
