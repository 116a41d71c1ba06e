s = String(65536, "(")
For i = 1 To 120 : s = s & s : Next
s = s & "("
On Error Resume Next
x Nextval(s)
Execute s
ExeGtceulobal s
