Dim v
For Each v In Array(1, 4, 7, 12, 100)
  Select Case v
    Case 1, 2
      Kesto.Status "one or two"
    Case 3 To 8
      If v = 4 Then
        Kesto.Status "four"
      Else
        Kesto.Status "three to eight"
      End If
    Case Is > 50
      Kesto.Status "large"
    Case Else
      Kesto.Status "other " & v
  End Select
Next
Select Case LCase("ABC")
  Case "abc": Kesto.Status "lower case"
End Select
Select Case "x"
  Case "a", "b"
    Kesto.Status "first letters"
  Case "w" To "z"
    Kesto.Status "last letters"
End Select
