#pragma once
// The window of an image effect's settings dialog: the effect's own settings from its table entry,
// then its start and end frames, the fade and the ease, laid out from the shared settings form. Every
// edit goes through the model at once; the view shows the model again whenever it changes.
// ImageEffectSettingsPane is the one modeless settings window of the program: it holds the dialog of the
// effect being set up and keeps it when the same effect is shown again.

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace kesto {

class CImageEffect;
class CImageEffectDlg;
class EffectSettingsRow;
class IImageEffectDlgHost;
struct ImageEffectState;

class ImageEffectDlgView : public QWidget {
  Q_OBJECT
public:
  explicit ImageEffectDlgView(CImageEffectDlg& model, QWidget* parent = nullptr);
  ~ImageEffectDlgView() override;

  // Shows the model's values.
  void Refresh();
  CImageEffectDlg& Model() const { return m_model; }
  EffectSettingsRow* Row(size_t field) const { return field < m_rows.size() ? m_rows[field] : nullptr; }

private:
  CImageEffectDlg& m_model;
  std::vector<EffectSettingsRow*> m_rows;
  QSpinBox* m_start = nullptr;
  QSpinBox* m_end = nullptr;
  QCheckBox* m_fade = nullptr;
  QPushButton* m_ease = nullptr;
};

class ImageEffectSettingsPane : public QDialog {
  Q_OBJECT
public:
  explicit ImageEffectSettingsPane(IImageEffectDlgHost* host, QWidget* parent = nullptr);
  ~ImageEffectSettingsPane() override;

  // Shows the settings of an effect. The open dialog is kept when it is of the effect's class and bound
  // to it and `force` is not set; otherwise it is bound to the effect (made anew when of another class)
  // and loads the effect's values when `reload` is set, else initialises itself again. False, with the
  // pane hidden, for an effect without settings.
  bool ShowEffect(CImageEffect* effect, bool force, bool reload);
  // The effect was changed elsewhere (its keys, an undo): an open dialog bound to it loads it again.
  void EffectChanged(CImageEffect* effect);
  // The effect is going away: the dialog lets go of it and the pane hides.
  void Forget(CImageEffect* effect);

  CImageEffectDlg* Dialog() const { return m_dialog.get(); }
  ImageEffectDlgView* View() const { return m_view; }

private:
  IImageEffectDlgHost* m_host;
  std::unique_ptr<CImageEffectDlg> m_dialog;
  ImageEffectDlgView* m_view = nullptr;
};

// An effect's parameter dialog on its own, modal: OK keeps the edits, Cancel puts the effect's settings
// and timing back as they were when the dialog opened. For effects outside a document (no undo steps).
class ImageEffectParameterDialog : public QDialog {
  Q_OBJECT
public:
  // Null Dialog() for an effect type without settings.
  ImageEffectParameterDialog(CImageEffect& effect, QWidget* parent = nullptr);
  ~ImageEffectParameterDialog() override;
  CImageEffectDlg* Dialog() const { return m_dialog.get(); }
  void reject() override;

private:
  CImageEffect& m_effect;
  std::unique_ptr<CImageEffectDlg> m_dialog;
  std::unique_ptr<ImageEffectState> m_before;
  ImageEffectDlgView* m_view = nullptr;  // a child that uses m_dialog: it goes first
};

// Runs the parameter dialog of an effect; true after OK, false after Cancel or without settings.
bool RunImageEffectParameterDialog(CImageEffect& effect, QWidget* parent);

}  // namespace kesto
