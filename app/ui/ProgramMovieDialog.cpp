/*
 * Carries movie settings between an element and its dialog, and acts on the accepted dialog.
 * Editing runs FillMovieDialog, the modal window and ChangeMovieProperties; inserting starts from
 * a fresh dialog and ends in InsertMovieElement, which puts the movie into the text window or
 * makes a scene node. Both record macro lines. Loading is done between taking and giving back the
 * drawing context of the document or view. The last accepted invert-alpha choice is shared by both
 * paths as the default for the next new movie.
 */
#include "app/ui/ProgramMovieDialog.h"

#include <QWidget>

#include <cstdio>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "media/MoviePrimitive.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "media/ui/MovieDialog.h"
#include "media/ui/MovieDialogWidget.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "platform/Prompt.h"
#include "scripting/MacroRecording.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

void FillMovieDialog(CMovieDialog& dialog, CMoviePrimitive& movie) {
  std::string file;
  bool loop = true, spare = false, ignorePauses = false, playToEnd = false, invertAlpha = false;
  float rate = 0;
  int interlace = 0;
  movie.GetMovieOptions(&file, &loop, &spare, &ignorePauses, &playToEnd, &rate, &invertAlpha, &interlace);
  int first = 0, last = 0, loopTo = 0;
  movie.GetMovieRange(&first, &last, &loopTo);
  dialog.MoviePath = file;
  dialog.Loop = loop;
  dialog.SpareOption = spare;
  dialog.IgnorePauses = ignorePauses;
  dialog.PlayToEnd = playToEnd;
  dialog.InvertAlpha = invertAlpha;
  dialog.SetInterlaceMode(interlace);
  dialog.LoadOnRead = movie.IsPreload();
  dialog.ZltUpdate = movie.ZeltrinUpdate != 0;
  dialog.ExtUpdate = movie.ExternalUpdate != 0;
  dialog.FrameRate = movie.GetFrameRate();
  // The last frame first, so that a fresh dialog takes both.
  dialog.SetOutPoint(last);
  dialog.SetInPoint(first);
  dialog.LoopToFrame = loopTo;
}

// Unlike ChangeMovieProperties, this reloads even an unchanged file, records no macro and pushes
// no undo event. It takes no context itself and does not report the result of the load. The null
// sits in the rate slot, so the dialog's FrameRate is not passed on.
void ApplyMovieDialog(const CMovieDialog& dialog, CMoviePrimitive& movie) {
  const int interlace = dialog.GetInterlaceMode();
  movie.SetMovieOptions(&dialog.MoviePath, &dialog.Loop, &dialog.SpareOption, &dialog.IgnorePauses, &dialog.PlayToEnd,
                        nullptr, &dialog.InvertAlpha, &interlace);
  movie.SetPreload(dialog.LoadOnRead, false);
  movie.SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  movie.SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie.SetMovieFile(dialog.MoviePath);
  movie.LoadMovie(0);
  movie.UpdatePrograms();
}

namespace {

// The movie's values as macro properties of the active object's element.
void WriteMovieBlock(const CMovieDialog& dialog, bool withFile) {
  // The property lines count only inside With and End With, so new ones belong between the two.
  // Switches are written as 1 or 0: a looping range from 10 to 50 gives ".Inpoint 10", ".Outpoint
  // 50" and ".Loop 1".
  macros::RecordMacroLine("With ActiveCanvas.Scene.ActiveObject.Element(0)");
  // An insert leaves this out, since its ImportFile line has already named the file.
  if (withFile) macros::RecordMacroLine("\t.Filename \"%s\"", dialog.MoviePath.c_str());
  macros::RecordMacroLine("\t.Inpoint %d", dialog.InPoint);
  macros::RecordMacroLine("\t.Outpoint %d", dialog.OutPoint);
  macros::RecordMacroLine("\t.Loop %d", dialog.Loop ? 1 : 0);
  macros::RecordMacroLine("\t.LoopFrame %d", dialog.LoopToFrame);
  macros::RecordMacroLine("\t.PlayToEnd %d", dialog.PlayToEnd ? 1 : 0);
  macros::RecordMacroLine("\t.IgnorePauses %d", dialog.IgnorePauses ? 1 : 0);
  macros::RecordMacroLine("\t.Preload %d", dialog.LoadOnRead ? 1 : 0);
  macros::RecordMacroLine("\t.ZltUpdateEnable %d", dialog.ZltUpdate ? 1 : 0);
  macros::RecordMacroLine("\t.ExternalUpdateEnable %d", dialog.ExtUpdate ? 1 : 0);
  macros::RecordMacroLine("End With");
}

// Loads a movie file into the element with the document's context current.
bool LoadMovieFile(CMoviePrimitive& movie, const std::string& file, CTimelineDoc* document) {
  movie.SetMovieFile(file);
  // Remembers whether the context was prepared here, so that only then it is restored. Without a
  // document the load runs in whatever context is current.
  const bool made = document && document->PrepareContext();
  const bool loaded = movie.LoadMovie(0);
  // Has to come before RestoreContext, while the context is still current; it runs after a failed
  // load too.
  movie.UpdatePrograms();
  if (made) document->RestoreContext();
  return loaded;
}

// A movie node's file (and the name it took from it) was changed: Undo puts the old file and name
// back on the same node, Redo the new ones.
class CUndoMovieFile : public CUndoEvent {
public:
  CUndoMovieFile(CNode* node, std::string oldFile, std::string newFile, std::string oldName, std::string newName)
      : m_oldFile(std::move(oldFile)), m_newFile(std::move(newFile)), m_oldName(std::move(oldName)),
        m_newName(std::move(newName)) {
    SetKind(kKindNone);
    SetNode(node);
    Describe();
  }
  bool Undo() override { return Step(m_oldFile, m_oldName); }
  bool Redo() override { return Step(m_newFile, m_newName); }
  // The change is made before the event is pushed, so nothing is left to do.
  bool Do() override { return true; }
  void Describe() override { SetText("Replace movie \"" + m_oldFile + "\" with \"" + m_newFile + "\""); }
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

private:
  // Undo and Redo differ only in the file and name they pass. The movie is looked up through the
  // node at each step; if the node holds none, the step fails and changes nothing. The name is set
  // and the views are told even when the file does not load, so name and file stay in step.
  bool Step(const std::string& file, const std::string& name) {
    CNode* node = GetNode();
    auto* movie = node ? dynamic_cast<CMoviePrimitive*>(node->GetPrimitive()) : nullptr;
    if (!movie) return false;
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    const bool loaded = LoadMovieFile(*movie, file, document);
    node->SetName(name);
    if (document) {
      document->NotifyViews(nullptr, kHintContent, node);
      document->NotifyViews(nullptr, kHintAttributes, node);
    }
    return loaded;
  }
  std::string m_oldFile, m_newFile, m_oldName, m_newName;
};

// "&Browse..." starts in the asset folder "Movies" until a movie was chosen.
void WireMovieWindow(MovieDialogWidget& window) {
  // A callback, so the folder is looked up when the window asks; it is empty without an
  // application or main frame.
  window.moviesFolder = []() -> std::string {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetAssetDirectory("Movies") : std::string();
  };
}

}  // namespace

std::string MovieNodeName(const std::string& file) {
  // Both kinds of slash count: "C:\Clips\intro.avi" gives "Movie--intro.avi", and a bare file name
  // is used whole.
  const size_t slash = file.find_last_of("/\\");
  return "Movie--" + (slash == std::string::npos ? file : file.substr(slash + 1));
}

// Applies the settings at once but reloads only when the path differs. False means that a changed
// file did not load; the new path, the name and the undo event stay even then.
bool ChangeMovieProperties(const CMovieDialog& dialog, CMoviePrimitive& movie, CTimelineDoc* document) {
  const int interlace = dialog.GetInterlaceMode();
  // The path slot is null because the file is compared with the old one below and set by
  // LoadMovieFile.
  movie.SetMovieOptions(nullptr, &dialog.Loop, &dialog.SpareOption, &dialog.IgnorePauses, &dialog.PlayToEnd, nullptr,
                        &dialog.InvertAlpha, &interlace);
  movie.SetPreload(dialog.LoadOnRead, dialog.LoadOnRead);
  movie.SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie.SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  // Must be read before LoadMovieFile, which replaces it; the undo event needs the old path.
  const std::string oldFile = movie.GetMovieFile();
  bool loaded = true;
  CNode* node = movie.GetNode();
  if (dialog.MoviePath != oldFile) {
    loaded = LoadMovieFile(movie, dialog.MoviePath, document);
    const std::string oldName = node ? node->GetName() : std::string();
    std::string newName = oldName;
    const std::string fileName = MovieNodeName(dialog.MoviePath);
    // Only a name still containing "Movie--" follows the file: "Movie--a.avi" becomes
    // "Movie--b.avi", while "Title" stays. A missing node gave an empty old name, which cannot
    // contain the prefix, so node is not null inside.
    if (oldName.find("Movie--") != std::string::npos && oldName != fileName) {
      newName = fileName;
      node->SetName(newName);
      if (document) document->NotifyViews(nullptr, kHintContent, node);
      macros::RecordMacroLine("ActiveCanvas.Scene.ActiveObject.Name, \"%s\"", newName.c_str());
    }
    // The node stays; Undo gives it its old file back.
    CUndoList* undo = document ? document->GetUndoList() : nullptr;
    if (node && undo) undo->Push(new CUndoMovieFile(node, oldFile, dialog.MoviePath, oldName, newName));
    if (document) document->SetModifiedFlag(true);
  } else {
    // The file is the same but options may differ, so the programs are updated without a reload.
    const bool made = document && document->PrepareContext();
    movie.UpdatePrograms();
    if (made) document->RestoreContext();
  }
  WriteMovieBlock(dialog, true);
  return loaded;
}

// False means only that the dialog was cancelled. A file that fails to load brings a warning and
// still returns true, because the other settings were applied and the caller has to refresh.
bool EditMovieElement(CMoviePrimitive& movie, QWidget* parent) {
  CMovieDialog dialog;
  FillMovieDialog(dialog, movie);
  MovieDialogWidget window(dialog, parent);
  WireMovieWindow(window);
  if (window.exec() != QDialog::Accepted) return false;
  NewMovieInvertAlpha() = dialog.InvertAlpha;
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  if (!ChangeMovieProperties(dialog, movie, document)) {
    char text[600];
    // A long path is cut to fit the 600 bytes, terminator included.
    std::snprintf(text, sizeof text, kMovieCouldNotBeLoaded, dialog.MoviePath.c_str());
    AskUser(text, "Kesto", MB_OK | MB_ICONWARNING);
  }
  return true;
}

// Returns a reference to one static, so assigning to the call's result changes the default; it
// starts as false and lasts as long as the program.
bool& NewMovieInvertAlpha() {
  static bool invertAlpha = false;
  return invertAlpha;
}

namespace {

// A movie loaded into the text window as a picture that flows with its text; none when it did not load.
CMoviePrimitive* EmbedMovie(std::unique_ptr<CMoviePrimitive> movie, const CMovieDialog& dialog, CMfcglView& view,
                            CWindow2D* window, const std::string& name) {
  const bool current = view.MakeCurrent();
  movie->SetMovieFile(dialog.MoviePath);
  // Null both when the load fails and when the loaded movie has no image element; either way the
  // view discards the movie below.
  C2DObjectPrimitive* picture = movie->LoadMovie(0) ? movie->GetImageElement() : nullptr;
  view.ReleaseCurrent(current);
  if (!picture) {
    view.DiscardMediaElement(std::move(movie));
    return nullptr;
  }
  movie->SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  // Taken before the move empties the unique_ptr, and returned only when the embedding succeeded.
  CMoviePrimitive* embedded = movie.get();
  return view.EmbedMediaInTextWindow(window, std::move(movie), picture, CMyElementObj::kMovie, name) ? embedded
                                                                                                   : nullptr;
}

}  // namespace

CMoviePrimitive* InsertMovieElement(const CMovieDialog& dialog, CTimelineDoc& document, CMfcglView* view) {
  CSceneGraph* graph = document.GetSceneGraph();
  if (!graph) return nullptr;
  // No owner yet: Cancel and Embed wrap it in a unique_ptr, and the scene path hands it to the new
  // node. An early return added in between would have to free it.
  auto* movie = new CMoviePrimitive;
  const int interlace = dialog.GetInterlaceMode();
  movie->SetMovieOptions(&dialog.MoviePath, &dialog.Loop, &dialog.SpareOption, &dialog.IgnorePauses, &dialog.PlayToEnd,
                         nullptr, &dialog.InvertAlpha, &interlace);
  movie->SetPreload(dialog.LoadOnRead, false);
  movie->SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie->SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  // Written before the load, so a macro replays the insert even when this file fails here.
  macros::RecordMacroLine("ActiveCanvas.Scene.ImportFile otMovie, \"%s\"", dialog.MoviePath.c_str());
  WriteMovieBlock(dialog, false);
  const std::string name = MovieNodeName(dialog.MoviePath);
  if (view) {
    CWindow2D* window = view->GetCurrentTextWindow();
    // Asked before anything enters the graph, so Cancel has only the movie itself to discard.
    // Embed returns from here; the node, undo and notification steps below belong to the scene
    // path.
    switch (view->AskMediaEmbedding(window, CMfcglView::kEmbedMovieQuestion, name)) {
      case CMfcglView::MediaEmbedChoice::Cancel:
        view->DiscardMediaElement(std::unique_ptr<CPrimitive>(movie));
        return nullptr;
      case CMfcglView::MediaEmbedChoice::Embed:
        return EmbedMovie(std::unique_ptr<CMoviePrimitive>(movie), dialog, *view, window, name);
      case CMfcglView::MediaEmbedChoice::AddToScene:
        break;
    }
  }
  auto* node = new CNode(movie, graph, true);
  node->SetName(name);
  // A negative result means the graph did not take the node, so it is released here.
  if (graph->AddNode(node, nullptr, -1, false) < 0) {
    CNode::Release(node);
    return nullptr;
  }
  const bool current = view && view->MakeCurrent();
  movie->SetMovieFile(dialog.MoviePath);
  const bool loaded = movie->LoadMovie(0);
  if (view) view->ReleaseCurrent(current);
  if (!loaded) {
    char text[600];
    std::snprintf(text, sizeof text, kMovieCouldNotBeLoaded, dialog.MoviePath.c_str());
    AskUser(text, "Kesto", MB_OK | MB_ICONWARNING);
    // The extra reference keeps the node valid while the selection is cleared, the views are told
    // and the graph removes it; the Release afterwards balances it.
    node->AddRef();
    if (document.GetCurrentNode() == node) document.SetCurrentNode(nullptr, nullptr);
    document.NotifyViews(nullptr, kHintNodeDeleted, node);
    graph->RemoveNode(node, true, false);
    CNode::Release(node);
    return nullptr;
  }
  // Range and switches were also set before the load; repeating them makes the dialog's values the
  // last ones written.
  movie->SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie->SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  movie->UpdatePrograms();
  // Reached only after a successful load, so a failed insert leaves no undo step.
  if (CUndoList* undo = document.GetUndoList()) {
    auto* event = new CUndoAddNode(node);
    event->Describe();
    undo->Push(event);
  }
  document.SetModifiedFlag(true);
  document.NotifyViews(nullptr, kHintNodeAdded, node);
  return movie;
}

// The handlers keep plain pointers to the view and the parent, so both must live as long as the
// commands can be run.
void InstallMovieCommands(CMfcglView& view, QWidget* parent) {
  CMfcglView* target = &view;
  view.OnCommand(kMovieCommand, [target, parent](UINT) {
    CTimelineDoc* document = target->GetDocument();
    if (!document || !document->GetSceneGraph()) return;
    // Comes after the scene check, so a command that has nowhere to insert does not interrupt
    // playback.
    target->StopPlaybackForLoad();
    CMovieDialog dialog;
    dialog.InvertAlpha = NewMovieInvertAlpha();
    MovieDialogWidget window(dialog, parent);
    WireMovieWindow(window);
    if (window.exec() != QDialog::Accepted) return;
    NewMovieInvertAlpha() = dialog.InvertAlpha;
    if (InsertMovieElement(dialog, *document, target)) target->RefreshAfterMediaInsert();
  });
  view.OnCommand(kMoviePropertiesCommand, [target, parent](UINT) {
    CNode* node = target->GetCurrentNodePtr();
    // The cast gives null for a node of another kind, and the command then does nothing.
    auto* movie = node ? dynamic_cast<CMoviePrimitive*>(node->GetPrimitive()) : nullptr;
    if (!movie) return;
    if (EditMovieElement(*movie, parent)) target->RefreshAfterMediaInsert();
  });
}

}  // namespace kesto
