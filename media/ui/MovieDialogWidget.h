#pragma once
// The "Movie Properties" window over CMovieDialog: the file with "&Browse...", the option boxes, the
// rate, the first, last and loop-to timecodes with their "Set" and "Goto" buttons, "Rese&t", and the
// preview (a fill button showing a clip file) with its slider and frame timecode.

#include <QDialog>

#include <functional>
#include <string>

#include "media/ui/MovieDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kesto {

class CFillButton;
class CTimeCode;

class MovieDialogWidget : public QDialog, public IMovieDialogView {
  Q_OBJECT
public:
  explicit MovieDialogWidget(CMovieDialog& model, QWidget* parent = nullptr);
  ~MovieDialogWidget() override;

  // The file chooser of "&Browse..." (start folder, current file): the chosen file or empty.
  std::function<std::string(const std::string& folder, const std::string& current)> chooseFile;
  // The asset folder "Movies" (empty: none).
  std::function<std::string()> moviesFolder;
  std::function<float()> mainFrameRate;

  // ---- IMovieDialogView ----
  void ShowError(const std::string& text) override;
  void LoadPreview(const std::string& path, int frameIndex) override;
  void ClearPreview() override;
  void ShowPreviewFrame(int frame) override;
  int PreviewFrameCount() const override;
  float PreviewFrameRate() const override;
  void Refresh() override;
  float MainFrameRate() const override { return mainFrameRate ? mainFrameRate() : 0.f; }

  CFillButton* Preview() const { return m_preview; }
  QSlider* Slider() const { return m_slider; }
  QCheckBox* InvertAlphaBox() const { return m_invertAlpha; }
  // Errors shown, for the window's tests (also shown as boxes unless quiet).
  std::vector<std::string> errors;
  bool quietErrors = false;

  void done(int result) override;

private:
  void TakeValues();
  void Browse();

  CMovieDialog& m_model;
  QLineEdit* m_file = nullptr;
  QLineEdit* m_rate = nullptr;
  QCheckBox *m_loop = nullptr, *m_loadOnRead = nullptr, *m_ignorePauses = nullptr, *m_playToEnd = nullptr;
  QCheckBox *m_zlt = nullptr, *m_ext = nullptr, *m_invertAlpha = nullptr, *m_fieldFiltering = nullptr, *m_oddField = nullptr;
  CTimeCode *m_first = nullptr, *m_last = nullptr, *m_loopTo = nullptr, *m_frame = nullptr;
  QSlider* m_slider = nullptr;
  CFillButton* m_preview = nullptr;
  bool m_syncing = false;
};

}  // namespace kesto
