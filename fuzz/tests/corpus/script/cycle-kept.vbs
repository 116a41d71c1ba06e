Class Node
  Public Other
  Sub Class_Terminate
    Set Other.Other = Me
    x = 1 / 0
  End Sub
End Class
Set a = New Node : Set b = New Node
Set a.Other = b : Set b.Other = a
Kesto.Keep a
