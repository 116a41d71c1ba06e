Sub Deeper
  Execute "Deeper"
End Sub
Deeper
