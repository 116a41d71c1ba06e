On Error Resume Next
Kesto.Fail
Kesto.Status Err.Number = ekstErrInvalidItem
Kesto.Status Err.Description
Err.Clear
Kesto.Status Err.Number
x = 1 / 0
Kesto.Status Err.Number & " " & Err.Description
Err.Clear
NoSuchProcedure 1, 2
Kesto.Status Err.Number
Err.Clear
Set y = 5
Kesto.Status Err.Number
Err.Clear
CreateObject "Scripting.FileSystemObject"
Kesto.Status Err.Number
Err.Raise vbObjectError + 7, "corpus", "raised"
Kesto.Status Err.Source & ": " & Err.Description & " " & (Err.Number - vbObjectError)
On Error GoTo 0
Kesto.Status "end"
