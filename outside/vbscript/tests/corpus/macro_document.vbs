Public Headline
Dim Counter

Sub ShowNews
'DESC:Shows the evening news
'DESC:on output one
'ICON:News
'HKEY:Ctrl+F5
	Kesto.Open "news.kms"
	ActiveCanvas.Scene.Play PlayOutput, PlayWait
End Sub

Sub Helper(ByVal name, ByRef count)
	count = count + 1
	name = "changed"
	Kesto.Status name & " " & count
End Sub

Function Twice(x)
	Twice = x * 2
End Function

Private Sub Go
	Dim label
	label = "news"
	Helper label, Counter
	Helper label, Counter
	Kesto.Status label & " " & Counter & " " & Twice(21)
	Headline = "Top story"
End Sub
