' Loops of every kind, with Exit and string joins.
Option Explicit
Dim i, j, text, n, item
text = ""
For i = 1 To 5
  text = text & i
Next
Kesto.Status text
text = ""
For i = 10 To 1 Step -3 : text = text & i & "," : Next i
Kesto.Status text
For Each item In Array("a", 2, True)
  Kesto.Status item
Next
n = 0
Do While n < 3
  n = n + 1
Loop
Kesto.Status "while " & n
Do
  n = n - 1
Loop Until n <= 0
Kesto.Status "until " & n
Do
  n = n + 1
  If n = 4 Then Exit Do
Loop
Kesto.Status "exit do " & n
While n > 0
  n = n - 2
Wend
Kesto.Status "wend " & n
For i = 1 To 3
  For j = 1 To 3
    If j = 2 Then Exit For
    text = i & "." & j
  Next
Next
Kesto.Status text
Rem a remark line
Kesto.Status "joined " & _
  "over two lines"
If n < 0 Then Kesto.Status "negative" Else Kesto.Status "not negative"
If n = 0 Then
  Kesto.Status "zero"
ElseIf n < 0 Then
  Kesto.Status "below"
Else
  Kesto.Status "above"
End If
