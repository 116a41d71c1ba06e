/*
 * Applies the rules for choosing a movie and the part of it to play: a handler changes the
 * members, then asks the view to redraw. Browsing leads into UpdatePreview, which loads the file
 * through the view, reads its frame count and rate, and fits the preview, first, last and loop-to
 * frames to them. OnOK checks the frames once more, because the window also writes the public
 * members directly. Without a view, errors and redraws are dropped.
 */
#include "media/ui/MovieDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kesto {
namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A rate of 29.97 over 30 seconds,
// 899.1, gives 899.
int RoundToLong(double value) { return int(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }

// The format must take a double, an int, a double and an int in that order; text past 511
// characters is cut.
std::string Formatted(const char* format, double a, int b, double c, int d) {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

}  // namespace

std::string& CMovieDialog::RememberedFolder() {
  static std::string folder;
  return folder;
}

void CMovieDialog::Error(const std::string& text) {
  if (m_view) m_view->ShowError(text);
}

void CMovieDialog::Refresh() {
  if (m_view) m_view->Refresh();
}

// The first frame must stay below OutPoint, so a caller filling a new model sets the last frame
// first: while OutPoint is 0 each frame is silently refused. A FrameCount of 0 means the length is
// unknown and skips the upper check.
void CMovieDialog::SetInPoint(int frame) {
  if (frame < 0 || frame >= OutPoint || (FrameCount > 0 && frame >= FrameCount)) return;
  InPoint = frame;
  PreviewFrame = frame;
  Refresh();
}

void CMovieDialog::SetOutPoint(int frame) {
  if (frame < InPoint || (FrameCount > 0 && frame >= FrameCount)) return;
  OutPoint = frame;
  Refresh();
}

// Modes other than 1 and 2 switch filtering off and read back as 0.
void CMovieDialog::SetInterlaceMode(int mode) {
  FieldFiltering = mode == 1 || mode == 2;
  OddFieldDominant = mode == 1;
}

int CMovieDialog::GetInterlaceMode() const {
  if (!FieldFiltering) return 0;
  return OddFieldDominant ? 1 : 2;
}

// A rate of 1 or less counts as unknown and falls back to the main frame's rate, then to 29.97.
// The text is padded on the right to nine characters.
std::string CMovieDialog::FormatRate() const {
  float rate = FrameRate;
  if (rate <= 1.f) rate = m_view ? m_view->MainFrameRate() : 0.f;
  if (rate <= 0.f) rate = 29.97f;
  char text[32];
  std::snprintf(text, sizeof text, "%-9.2f", double(rate));
  return text;
}

bool CMovieDialog::InvertAlphaEnabled() const {
  const auto dot = MoviePath.rfind('.');
  return dot != std::string::npos && MoviePath.compare(dot, std::string::npos, ".mov") == 0;
}

void CMovieDialog::OnInitDialog() {
  if (!MoviePath.empty() && m_view) {
    HasMovie = true;
    m_view->LoadPreview(MoviePath, 0);
    FrameCount = m_view->PreviewFrameCount();
    FrameRate = m_view->PreviewFrameRate();
    MaxFrames = int(FrameRate * kMovieLimitSeconds);
    m_view->ShowPreviewFrame(PreviewFrame);
  }
  RateText = FormatRate();
  Refresh();
}

void CMovieDialog::OnBrowsed(const std::string& path) {
  if (path.empty()) return;
  const bool hadFile = !MoviePath.empty();
  MoviePath = path;
  RateText.clear();
  const auto slash = path.find_last_of("\\/");
  if (slash != std::string::npos) RememberedFolder() = path.substr(0, slash + 1);
  PreviewFrame = 0;
  // When a file was already chosen its frames are kept, and UpdatePreview fits them to the new
  // movie. From zeros, a movie of 300 frames gives a range of 0 to 299.
  if (!hadFile) InPoint = OutPoint = LoopToFrame = FrameCount = 0;
  Refresh();
  UpdatePreview();
}

void CMovieDialog::UpdatePreview() {
  if (!m_view) return;
  if (!EnablePreview) {
    m_view->ClearPreview();
    FrameRate = 0.f;
    FrameCount = 0;
    Refresh();
    return;
  }
  m_view->LoadPreview(MoviePath, PreviewFrame + 1);
  FrameCount = m_view->PreviewFrameCount();
  FrameRate = m_view->PreviewFrameRate();
  if (PreviewFrame >= FrameCount) PreviewFrame = FrameCount - 1;
  // InPoint is settled first because OutPoint is tested against it, and LoopToFrame comes last.
  // With 300 frames, in 50, out 400 and loop-to 350 become 50, 299 and 50.
  if (InPoint > FrameCount || InPoint < 0) InPoint = 0;
  if (OutPoint >= FrameCount || OutPoint <= InPoint) OutPoint = FrameCount - 1;
  MaxFrames = RoundToLong(double(FrameRate) * kMovieLimitSeconds);
  // This only warns; the selection stays, and OnOK refuses it if it is still too long.
  if (MaxFrames < FrameCount) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "This movie exceeds maximum length restrictions!\nMovie clip selection length is limited to %.2f seconds",
                  kMovieLimitSeconds);
    Error(text);
  }
  if (LoopToFrame < 0 || LoopToFrame > OutPoint) LoopToFrame = InPoint;
  m_view->ShowPreviewFrame(PreviewFrame);
  RateText = FormatRate();
  Refresh();
}

void CMovieDialog::OnSliderMoved(int position) {
  PreviewFrame = position;
  if (m_view) m_view->ShowPreviewFrame(PreviewFrame);
  Refresh();
}

void CMovieDialog::OnPreviewFrameControl(int value) {
  if (value < 0 || value > FrameCount) return;
  PreviewFrame = value;
  if (m_view) m_view->ShowPreviewFrame(PreviewFrame);
  Refresh();
}

void CMovieDialog::OnSetFirst() {
  if (OutPoint < PreviewFrame) return Error("First Frame must be earlier than Last Frame.");
  InPoint = PreviewFrame;
  Refresh();
}

void CMovieDialog::OnSetLast() {
  if (PreviewFrame < InPoint) return Error("Last Frame must be later than First Frame.");
  OutPoint = PreviewFrame;
  Refresh();
}

void CMovieDialog::OnSetLoopTo() {
  if (OutPoint < PreviewFrame) return Error("Movie Cannot Loop to a Frame Beyond the Final Frame.");
  LoopToFrame = PreviewFrame;
  Refresh();
}

void CMovieDialog::OnGoto(int value) {
  if (value < 0 || (FrameCount > 0 && value > FrameCount)) return;
  PreviewFrame = value;
  if (m_view) m_view->ShowPreviewFrame(PreviewFrame);
  Refresh();
}

void CMovieDialog::OnReset() {
  InPoint = 0;
  LoopToFrame = 0;
  OutPoint = FrameCount - 1;
  Refresh();
}

// ExtUpdate needs ZltUpdate: clearing this one clears both, and OnExtUpdate sets both.
void CMovieDialog::OnZltUpdate(bool on) {
  ZltUpdate = on;
  if (!on) ExtUpdate = false;
  Refresh();
}

void CMovieDialog::OnExtUpdate(bool on) {
  ExtUpdate = on;
  if (on) ZltUpdate = true;
  Refresh();
}

bool CMovieDialog::OnOK() {
  if (MoviePath.empty()) return Error("Valid Filename not Specified"), false;
  if (InPoint >= OutPoint) return Error("First Frame is invalid"), false;
  if (FrameCount > 0 && InPoint >= FrameCount) return Error("First Frame is invalid"), false;
  if (FrameCount > 0 && OutPoint >= FrameCount) return Error("Last Frame is invalid"), false;
  if (LoopToFrame < 0 || LoopToFrame > OutPoint) return Error("Loop-To Frame is invalid"), false;
  // The spans count steps between frames, so 0 to 899 is 899. With Loop on, the longer one counts:
  // in 100, loop-to 0 and out 950 give 850 and 950, and with 899 allowed the text adds only the
  // loop hint.
  const int span = OutPoint - InPoint;
  const int loopSpan = OutPoint - LoopToFrame;
  const int length = Loop ? std::max(span, loopSpan) : span;
  if (MaxFrames >= length) return true;
  std::string text = Formatted(
      "You have selected %.2f seconds (%d frames).\nMovie clip selection length is limited to %.2f seconds (%d frames).",
      FrameRate > 0 ? double(length) / double(FrameRate) : 0.0, length, kMovieLimitSeconds, MaxFrames);
  char more[640];
  if (MaxFrames < span) {
    std::snprintf(more, sizeof more, "%s\nCheck Start to End settings.", text.c_str());
    text = more;
  }
  if (Loop && MaxFrames < loopSpan) {
    std::snprintf(more, sizeof more, "%s\nCheck Loop settings.", text.c_str());
    text = more;
  }
  Error(text);
  return false;
}

}  // namespace kesto
