' Arrays in both dimensions, by-reference arguments and With blocks inside each other.
Const Rows = 2, Columns = &H3
Dim grid(2, 3), list(), k, r, c
For r = 0 To Rows
  For c = 0 To Columns
    grid(r, c) = r * 10 + c
  Next
Next
Kesto.Status grid(2, 1) & " " & grid(1, 3) & " " & UBound(grid, 1) & " " & UBound(grid, 2)
ReDim list(2)
list(0) = "a" : list(1) = "b" : list(2) = "c"
ReDim Preserve list(4)
list(4) = "e"
Kesto.Status Join(list, "-")
Erase list
Kesto.Status IsEmpty(list)
k = "before"
Kesto.Fill k
Kesto.Status k
With ActiveCanvas
  With .Scene
    .Name = "Inner"
  End With
  .TranslationMode = 2
End With
Set s = ActiveCanvas.Scene
s.Priority = 1
Kesto.Status s Is Nothing
Kesto.Status TypeName(s) & " " & IsObject(s)
