#pragma once
// The "Movie Properties" dialog as state and rules, without Qt: the movie file and its options, the
// preview frame and the first, last and loop-to frames, the 30-second length limit with its refusals,
// and the linked check boxes. The callers fill the public members, run the dialog, and read them back
// after OK. The preview (a fill button) and the boxes are reached through IMovieDialogView.

#include <string>

namespace kesto {

inline constexpr const char* kMovieDialogCaption = "Movie Properties";
inline constexpr double kMovieLimitSeconds = 30.0;

// What the dialog's window does for the rules.
class IMovieDialogView {
public:
  virtual ~IMovieDialogView() = default;
  virtual void ShowError(const std::string& text) = 0;
  // The preview loads a file at a frame index; false when it cannot.
  virtual void LoadPreview(const std::string& path, int frameIndex) = 0;
  virtual void ClearPreview() = 0;
  virtual void ShowPreviewFrame(int frame) = 0;
  // The preview's movie frame count and rate (0 when it gave none).
  virtual int PreviewFrameCount() const = 0;
  virtual float PreviewFrameRate() const = 0;
  // The controls show the members again.
  virtual void Refresh() = 0;
  // The frame rate of the main frame (0 when none).
  virtual float MainFrameRate() const { return 0.f; }
};

class CMovieDialog {
public:
  CMovieDialog() = default;

  std::string MoviePath;
  bool SpareOption = false;
  bool IgnorePauses = false;
  bool PlayToEnd = false;
  bool EnablePreview = true;
  bool Loop = true;
  bool LoadOnRead = false;
  bool ZltUpdate = false;
  bool ExtUpdate = false;
  bool InvertAlpha = false;
  std::string RateText;
  bool FieldFiltering = false;
  bool OddFieldDominant = false;
  bool HasMovie = false;
  int PreviewFrame = 0;
  int InPoint = 0, OutPoint = 0, LoopToFrame = 0;
  float FrameRate = 0.f;
  int FrameCount = 0;
  int MaxFrames = 0;

  void SetView(IMovieDialogView* view) { m_view = view; }

  void SetInPoint(int frame);
  void SetOutPoint(int frame);
  int GetInPoint() const { return InPoint; }
  int GetOutPoint() const { return OutPoint; }

  // The interlace mode of the movie source and the two check boxes.
  void SetInterlaceMode(int mode);
  int GetInterlaceMode() const;

  // ---- the window's rules ----
  // The rate text for the controls ("%-9.2f").
  std::string FormatRate() const;
  // The frame rate the timecode controls count in (0: their own).
  float ControlRate() const { return FrameRate > 1.f ? FrameRate : 0.f; }
  // "In&vert Alpha" is enabled only for a file ending exactly in ".mov".
  bool InvertAlphaEnabled() const;
  bool OddFieldEnabled() const { return FieldFiltering; }

  void OnInitDialog();
  // "&Browse..." chose a file (empty: cancelled).
  void OnBrowsed(const std::string& path);
  void UpdatePreview();
  void OnSliderMoved(int position);
  void OnPreviewFrameControl(int value);
  void OnSetFirst();
  void OnSetLast();
  void OnSetLoopTo();
  // "Goto" with the matching control's value.
  void OnGoto(int value);
  void OnReset();
  void OnZltUpdate(bool on);
  void OnExtUpdate(bool on);
  void OnFieldFiltering(bool on) { FieldFiltering = on; }
  // False with the refusal shown; the dialog stays open.
  bool OnOK();

  // The folder of the last movie chosen (program-wide).
  static std::string& RememberedFolder();

private:
  void Error(const std::string& text);
  void Refresh();

  IMovieDialogView* m_view = nullptr;
};

}  // namespace kesto
