Class Spin
  Sub Go
    On Error Resume Next
    Do : Execute "x = x + 1" : Loop
  End Sub
End Class
Set s = New Spin
s.Go
