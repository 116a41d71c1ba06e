Class Item
  Private m_name
  Public NextItem
  Private Sub Class_Initialize : Set NextItem = Nothing : End Sub
  Private Sub Class_Terminate : Kesto.Status "gone" : End Sub
  Public Default Property Get Name : Name = m_name : End Property
  Public Property Let Name(v) : m_name = v : End Property
  Public Function Link(other) : Set NextItem = other : Set Link = Me : End Function
End Class
Set a = New Item : a.Name = "a"
Set b = New Item : b.Name = "b"
a.Link(b).NextItem.Link a
Kesto.Status a.NextItem
Kesto.Keep b
Set a = Nothing : Set b = Nothing
