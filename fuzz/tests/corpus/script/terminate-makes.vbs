Class Maker
  Sub Class_Terminate
    Set g = New Maker
  End Sub
End Class
Do
  Set m = New Maker
Loop
