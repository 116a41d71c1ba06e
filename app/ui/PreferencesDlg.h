#pragma once
// The "Preferences" sheet: the display, spelling, paths, animation, data-source, alignment and windows
// pages in that order over the preference object and the main frame. OK and Apply save every page (a
// refused value keeps the sheet open on its page); the alignment page's own "&Apply" saves that page alone.

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "app/PreferencePages.h"

class QCheckBox;
class QRadioButton;
class QTabWidget;

namespace kesto {

class CMainFrame;
class CPreferences;

// One page's widgets: values go to the model before saving and come back after.
class PreferencePage : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  virtual void Activate() {}
  // The prompt of a refused value; empty when the page may be saved.
  virtual QString Refusal() { return {}; }
  virtual void Save() = 0;

protected:
  // Bindings between the widgets and the model's members.
  std::vector<std::function<void()>> m_toModel, m_toWidgets;
  void ToModel() {
    for (auto& f : m_toModel) f();
  }
  void ToWidgets() {
    for (auto& f : m_toWidgets) f();
  }
  QCheckBox* Check(const QString& text, bool& value, const char* name = nullptr);
  QRadioButton* Radio(const QString& text, int& value, int mine);
};

class PreferencesDlg : public QDialog {
  Q_OBJECT
public:
  PreferencesDlg(CPreferences* preferences, CMainFrame* frame, QWidget* parent = nullptr);
  ~PreferencesDlg() override;

  QTabWidget* Pages() const { return m_tabs; }
  PreferencePage* Page(int index) const;
  // Every page saved; false (nothing saved) when a page refuses a value, which is shown.
  bool Apply();
  void accept() override;

  DisplayPrefsPg& Display() { return *m_display; }
  AnimPrefsPg& Animation() { return *m_animation; }
  DSNPrefsPg& DataSources() { return *m_dataSources; }
  AlignmentPrefsPg& Alignment() { return *m_alignment; }
  BasicWin& Windows() { return *m_windows; }
  SpellingPrefsPg& Spelling() { return *m_spelling; }
  PathsPrefsPg& Paths() { return *m_paths; }

private:
  std::unique_ptr<DisplayPrefsPg> m_display;
  std::unique_ptr<SpellingPrefsPg> m_spelling;
  std::unique_ptr<PathsPrefsPg> m_paths;
  std::unique_ptr<AnimPrefsPg> m_animation;
  std::unique_ptr<DSNPrefsPg> m_dataSources;
  std::unique_ptr<AlignmentPrefsPg> m_alignment;
  std::unique_ptr<BasicWin> m_windows;
  QTabWidget* m_tabs = nullptr;
};

// The sheet over the main frame's preferences, run modally; true on OK.
bool RunPreferenceSheet(QWidget* parent, CMainFrame* frame);

}  // namespace kesto
