Kesto.Message 12
Kesto.Record
Kesto.AltRecord
ActiveCanvas.Scene.Erase(EraseScene)
ActiveCanvas.Scene.Erase(EraseActiveOutput)
FrameBuffer(ActiveFrameBuffer).ClearClip
ActiveCanvas.Scene.Erase(EraseAllOutput)
ActiveCanvas.Scene.Erase(EraseScenes)
ActiveCanvas.Scene.Transition("Default").Activate
ActiveCanvas.Scene.AddTransition "Out", True
ActiveCanvas.Scene.Transition("Out").Name = "Exit"
ActiveCanvas.Scene.DeleteTransition("Exit")
Kesto.ActiveCanvas.Scene.Group "Lower third"
Kesto.ActiveCanvas.Scene.Ungroup "Lower third", 1
ActiveCanvas.Scene.InsertObject(otText)
ActiveCanvas.Scene.InsertObject(otRoll)
ActiveCanvas.Scene.InsertObject(otCrawl)
ActiveCanvas.Scene.InsertObject(otTypeOn)
ActiveCanvas.Scene.InsertObject(otClock)
ActiveCanvas.Scene.InsertObject(otTimer)
ActiveCanvas.Scene.InsertObject(ot3DTemplate)
ActiveCanvas.Scene.ImportFile ot3DObj, "logo.obj"
ActiveCanvas.Scene.ImportFile otImage, "still.png"
ActiveCanvas.Scene.ImportFile otMovie, "clip.mov"
ActiveCanvas.Scene.ImportFile otBkgSizeToFit, "back.png"
ActiveCanvas.Scene.AddFlipbook "f001.png", "f100.png", "Spin"
ActiveCanvas.Scene.Select "Title"
ActiveCanvas.Scene.Select "Title", scCtrlShift
ActiveCanvas.Scene.ActiveObject.Name "Headline"
ActiveCanvas.Scene.ActiveObject.Name, "Headline ""2"""
ActiveCanvas.TranslationMode 1
ActiveCanvas.ScalingIncrement 5
ActiveCanvas.Scene.TwoDFrames True
ActiveCanvas.Scene.Play PlayOutput, PlayWait
ActiveCanvas.Scene.Play PlayOutputAll, PlayWait
ActiveCanvas.Scene.Play PlayPreview, PlayWait
ActiveCanvas.Scene.Name "News"
ActiveCanvas.Scene.Description "Evening news"
ActiveCanvas.Scene.Priority 3
ActiveCanvas.Scene.Persistent "True"
With ActiveCanvas.Scene.ActiveObject.Element(0)
	.Filename = "clip.mov"
	.Inpoint = 10
	.Outpoint = 250
	.Loop = True
	.LoopFrame = 5
	.IgnorePauses = False
	.ExternalUpdateEnable = "True"
	.ZltUpdateEnable = "False"
End With
With ActiveCanvas.Scene.SelectedTemplate(-1).KestoProperties
    .AllCaps = True
    .AutoErase = False
    .Justification = 2
    .Priority = 4
    .SizeToFit = True
    .TemplateID = 17
    .EndUpdate
End With
With FrameBuffer(ActiveFrameBuffer).Effect("Default", 1)
	.Type = 3
	.Direction = 1
	.Duration = 30
	.Fade = True
End With
Kesto.ActivateFrame "Canvas 1"
ActiveCanvas.Selection.Execute("Select All Text")
ActiveCanvas.Selection.Toggle "Toggle Word Wrap", true
ActiveCanvas.Selection.Backspace 
ActiveCanvas.Selection.Tab 
ActiveCanvas.Selection.NewLine scShift
ActiveCanvas.Selection.Escape 
ActiveCanvas.Selection.End scCtrl
ActiveCanvas.Selection.Home 
ActiveCanvas.Selection.Left scShift, 2
ActiveCanvas.Selection.Right scCtrlShift, 1
ActiveCanvas.Selection.Down 
ActiveCanvas.Selection.Delete 
ActiveCanvas.Selection = "aaa"
ActiveCanvas.Selection = """"""
With ActiveCanvas.Scene.ActiveObject
   .SuppressUpdates true
   .KeyFrame kfXPos, 0, 10.500000, kfLinear
   .KeyFrame kfYRot, 12, -90.000000, kfEaseInOut
   .KeyFrame 30, 5, 1.000000
   .SuppressUpdates false
End With
ActiveCanvas.Scene.ActiveObject.InTime 10
ActiveCanvas.Scene.ActiveObject.OutTime 200
ActiveCanvas.Scene.Element("Clip1").Loop True
ActiveCanvas.Scene.Element("Clip1").HoldLastFrame False
ActiveCanvas.Scene.Element("Clip1").Element(0).Continuous True
ActiveCanvas.Scene.Element("Clip1").Element(0).Filename = "clip.mov"
ActiveCanvas.Scene.Element("Clip1").Element(0).ExternalUpdateEnable = "True"
ActiveCanvas.Scene.Element("Clip1").Element(0).ZltUpdateEnable = "False"
ActiveCanvas.Scene.Element("Clip1").Element(0).EmbedImageData = "True"
With ActiveCanvas.Scene.Element("Title").Element(0).DBLink
.DataSource = "News"
.Table = "Stories"
.Field = "Headline"
.RecordNumber = 3
.Enabled = True
End With
ActiveCanvas.Scene.Transition("In").AddNode "Title"
ActiveCanvas.Scene.Transition("In").HotKey 112
ActiveCanvas.Scene.Transition("In").SetGPI 2
ActiveCanvas.Scene.ActiveTransition.AddEvent 1, 30
ActiveCanvas.Scene.ActiveTransition.GetEvent(1, 30).SetParam "Add.Activation", "A"
ActiveCanvas.Scene.ActiveTransition.GetEvent(1, 30).SetParam "Del.Activation", "A"
ActiveCanvas.Scene.ActiveTransition.GetEvent(1, 30).SetParam "Add.GPIOut", 3
ActiveCanvas.Scene.ActiveTransition.GetEvent(1, 30).SetParam "Del.GPIOut", 3
With Kesto.FrameBuffer(1)
	set sc = .SceneByFilename("news.ksc")
	.SelectScene(sc)
set sc = Nothing
End With
ActiveCanvas.Scene.SwapPriority "Title","Logo"
ActiveCanvas.Scene("Logo").Visible = True
ActiveCanvas.Scene("Logo").Visible = False
Kesto.Open "C:\Messages\news.kms"
Kesto.Message 7
Kesto.Read
Kesto.Read ,true
Kesto.ReadNext
Kesto.ReadPrev
Kesto.FontKey "Arial 48"
Kesto.ColorKey "Red"
Kesto.ActivateFrame "Canvas"
Kesto.ActivateFrame "Scenes View"
Kesto.ActivateFrame "Scene Graph"
Kesto.ActiveCanvas.OverstrikeEnabled True
ActiveCanvas.Scene.ExportNodes "C:\out.kno", False
