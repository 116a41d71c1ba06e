ExecuteGlobal "Function Twice(x) : Twice = x * 2 : End Function"
Sub Local_ : Execute "y = Twice(4) : Kesto.Status y" : End Sub
Local_
Kesto.Status Eval("Twice(21) & IsEmpty(y)")
On Error Resume Next
Execute "x = 1" & vbLf & "If x Then"
Kesto.Status Err.Number
