#include "app/ui/ProgramMovieDialog.h"

#include <QWidget>

#include <cstdio>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "media/MoviePrimitive.h"
#include "media/ui/MovieDialog.h"
#include "media/ui/MovieDialogWidget.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "platform/Prompt.h"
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

// "&Browse..." starts in the asset folder "Movies" until a movie was chosen.
void WireMovieWindow(MovieDialogWidget& window) {
  window.moviesFolder = []() -> std::string {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetAssetDirectory("Movies") : std::string();
  };
}

}  // namespace

bool EditMovieElement(CMoviePrimitive& movie, QWidget* parent) {
  CMovieDialog dialog;
  FillMovieDialog(dialog, movie);
  MovieDialogWidget window(dialog, parent);
  WireMovieWindow(window);
  if (window.exec() != QDialog::Accepted) return false;
  ApplyMovieDialog(dialog, movie);
  return true;
}

bool& NewMovieInvertAlpha() {
  static bool invertAlpha = false;
  return invertAlpha;
}

CMoviePrimitive* InsertMovieElement(const CMovieDialog& dialog, CTimelineDoc& document, CMfcglView* view) {
  CSceneGraph* graph = document.GetSceneGraph();
  if (!graph) return nullptr;
  auto* movie = new CMoviePrimitive;
  const int interlace = dialog.GetInterlaceMode();
  movie->SetMovieOptions(&dialog.MoviePath, &dialog.Loop, &dialog.SpareOption, &dialog.IgnorePauses, &dialog.PlayToEnd,
                         nullptr, &dialog.InvertAlpha, &interlace);
  movie->SetPreload(dialog.LoadOnRead, false);
  movie->SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie->SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  const size_t slash = dialog.MoviePath.find_last_of("/\\");
  const std::string name = "Movie--" + (slash == std::string::npos ? dialog.MoviePath : dialog.MoviePath.substr(slash + 1));
  auto* node = new CNode(movie, graph, true);
  node->SetName(name);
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
    node->AddRef();
    if (document.GetCurrentNode() == node) document.SetCurrentNode(nullptr, nullptr);
    document.NotifyViews(nullptr, kHintNodeDeleted, node);
    graph->RemoveNode(node, true, false);
    CNode::Release(node);
    return nullptr;
  }
  movie->SetMovieRange(&dialog.InPoint, &dialog.OutPoint, &dialog.LoopToFrame);
  movie->SetUpdateSwitches(dialog.ZltUpdate ? 1 : 0, dialog.ExtUpdate ? 1 : 0);
  movie->UpdatePrograms();
  if (CUndoList* undo = document.GetUndoList()) {
    auto* event = new CUndoAddNode(node);
    event->Describe();
    undo->Push(event);
  }
  document.SetModifiedFlag(true);
  document.NotifyViews(nullptr, kHintNodeAdded, node);
  return movie;
}

void InstallMovieCommands(CMfcglView& view, QWidget* parent) {
  CMfcglView* target = &view;
  view.OnCommand(kMovieCommand, [target, parent](UINT) {
    CTimelineDoc* document = target->GetDocument();
    if (!document || !document->GetSceneGraph()) return;
    CMovieDialog dialog;
    dialog.InvertAlpha = NewMovieInvertAlpha();
    MovieDialogWidget window(dialog, parent);
    WireMovieWindow(window);
    if (window.exec() != QDialog::Accepted) return;
    NewMovieInvertAlpha() = dialog.InvertAlpha;
    if (InsertMovieElement(dialog, *document, target)) target->Invalidate();
  });
  view.OnCommand(kMoviePropertiesCommand, [target, parent](UINT) {
    CNode* node = target->GetCurrentNodePtr();
    auto* movie = node ? dynamic_cast<CMoviePrimitive*>(node->GetPrimitive()) : nullptr;
    if (!movie) return;
    if (EditMovieElement(*movie, parent)) target->Invalidate();
  });
}

}  // namespace kesto
