Do
  Set c = New Nowhere
Loop
Class
End Class
