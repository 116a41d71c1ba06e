For Each n In Kesto.Items
  total = total + n
  If n = 20 Then Exit For
Next
For Each n In Array(1, 2)
  total = total + n
Next
Kesto.Status total
