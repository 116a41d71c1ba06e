' Code given as text: Execute in the caller's scope, ExecuteGlobal in the global one, Eval for a value,
' and the errors of the text counted from its own lines.
Dim total, formula
total = 1

Sub Local_(n)
  Execute "total = n * 10 : Kesto.Status total"
End Sub
Local_ 4
Kesto.Status "global " & total

Sub Define(name, body)
  ExecuteGlobal "Function " & name & "(x)" & vbCrLf & name & " = " & body & vbCrLf & "End Function"
End Sub
Define "Double", "x * 2"
Define "Square", "x * x"
Kesto.Status Double(21) & " " & Square(9)

formula = "Square(3) + Double(total)"
Kesto.Status Eval(formula)
Kesto.Status Eval("formula = """ & formula & """")

ExecuteGlobal "Class Made" & vbCrLf & "Public Value" & vbCrLf & "End Class"
Dim made
Set made = New Made
made.Value = Eval("Len(""made"")")
Kesto.Status made.Value

On Error Resume Next
Execute "a = 1" & vbCrLf & "b = (1"
Kesto.Status Err.Number & " " & Err.Description
Err.Clear
Execute "a = 1" & vbCrLf & "b = a / 0"
Kesto.Status Err.Number & " " & Err.Description
Err.Clear
Execute "CreateObject ""Scripting.FileSystemObject"""
Kesto.Status Err.Number
Err.Clear
x = Eval("1 +")
Kesto.Status Err.Number
On Error GoTo 0
Kesto.Status "end"
