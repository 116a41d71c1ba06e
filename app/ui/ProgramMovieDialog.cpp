#include "app/ui/ProgramMovieDialog.h"

#include <QWidget>

#include "canvas/MfcglView.h"
#include "media/MoviePrimitive.h"
#include "media/ui/MovieDialog.h"
#include "media/ui/MovieDialogWidget.h"
#include "scene/Node.h"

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

bool EditMovieElement(CMoviePrimitive& movie, QWidget* parent) {
  CMovieDialog dialog;
  FillMovieDialog(dialog, movie);
  MovieDialogWidget window(dialog, parent);
  if (window.exec() != QDialog::Accepted) return false;
  ApplyMovieDialog(dialog, movie);
  return true;
}

void InstallMovieCommands(CMfcglView& view, QWidget* parent) {
  CMfcglView* target = &view;
  view.OnCommand(kMovieCommand, [target, parent](UINT) {
    CNode* node = target->GetCurrentNodePtr();
    auto* movie = node ? dynamic_cast<CMoviePrimitive*>(node->GetPrimitive()) : nullptr;
    if (!movie) return;
    if (EditMovieElement(*movie, parent)) target->Invalidate();
  });
}

}  // namespace kesto
