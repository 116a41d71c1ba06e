' A macro written with classes: a playlist of headlines kept in instances that refer to each other,
' properties with Get, Let and Set, a default member, Me, and Class_Initialize and Class_Terminate.
Option Explicit

Class Headline
  Private m_text
  Private m_next
  Public Priority

  Private Sub Class_Initialize
    Priority = 1
    Set m_next = Nothing
  End Sub

  Private Sub Class_Terminate
    Kesto.Status "gone " & m_text
  End Sub

  Public Default Property Get Text
    Text = m_text
  End Property

  Public Property Let Text(value)
    If Len(value) = 0 Then Err.Raise vbObjectError + 1, "Headline", "empty headline"
    m_text = value
  End Property

  Public Property Get NextOne
    Set NextOne = m_next
  End Property

  Public Property Set NextOne(item)
    Set m_next = item
  End Property

  Public Function Chain(item)
    Set NextOne = item
    Set Chain = Me
  End Function
End Class

Class Rundown
  Private m_first
  Private m_count

  Sub Add(text, priority)
    Dim item
    Set item = New Headline
    item.Text = text
    item.Priority = priority
    If IsEmpty(m_first) Then
      Set m_first = item
    Else
      Set m_first = item.Chain(m_first)
    End If
    m_count = m_count + 1
  End Sub

  Property Get Count
    Count = m_count
  End Property

  Function Joined(separator)
    Dim item, out
    Set item = m_first
    Do Until item Is Nothing
      If Len(out) Then out = out & separator
      out = out & item & "(" & item.Priority & ")"
      Set item = item.NextOne
    Loop
    Joined = out
  End Function
End Class

Dim rundown
Set rundown = New Rundown
rundown.Add "Weather", 2
rundown.Add "Sport", 1
rundown.Add "News", 3
Kesto.Status rundown.Count & ": " & rundown.Joined(", ")
Kesto.Status TypeName(rundown) & " " & TypeName(New Headline)

On Error Resume Next
Dim h
Set h = New Headline
h.Text = ""
Kesto.Status Err.Source & ": " & Err.Description
Err.Clear
h.Missing = 1
Kesto.Status Err.Number
Err.Clear
On Error GoTo 0

Set h = Nothing
Set rundown = Nothing
Kesto.Status "end"
