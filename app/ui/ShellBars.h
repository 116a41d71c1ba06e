#pragma once
// The main frame's bars as Qt widgets: the owner-drawn status bar over CKestoStatusBar (panes with their
// own colours, fonts and alignment, the progress bar over the position pane), and the seven toolbars
// built from their tables, with the saved layout repaired before it is applied.

#include <QStatusBar>
#include <QToolBar>

#include <functional>
#include <map>
#include <vector>

#include "app/StatusBar.h"
#include "app/Toolbars.h"

class QComboBox;
class QMainWindow;
class QProgressBar;

namespace kesto {

class KestoStatusBarWidget : public QStatusBar {
  Q_OBJECT
public:
  explicit KestoStatusBarWidget(CKestoStatusBar& model, QWidget* parent = nullptr);
  ~KestoStatusBarWidget() override;
  CKestoStatusBar& Model() { return *m_model; }
  // The frame's bar takes over from the window's own once the frame exists.
  void SetModel(CKestoStatusBar& model);
  QRect PaneRect(int index) const;
  QProgressBar* Progress() const { return m_progress; }
  int PaintCount() const { return m_paints; }
  // Whether the size grip is drawn (not while the frame is maximised).
  bool DrawsSizeGrip() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceProgress();
  std::vector<QRect> Layout() const;

  CKestoStatusBar* m_model;
  QProgressBar* m_progress = nullptr;
  bool m_progressVisible = false;
  int m_paints = 0;
  bool m_syncing = false;
};

// A toolbar whose dragging can be switched off.
class CFixableToolbar : public QToolBar {
  Q_OBJECT
public:
  using QToolBar::QToolBar;
  void SetFixed(bool fixed) { setMovable(!fixed); }
};

// The browse bar with its address box.
class CHTMLToolBar : public QToolBar {
  Q_OBJECT
public:
  using QToolBar::QToolBar;
  void SetCombo(QComboBox* combo) { m_combo = combo; }
  QComboBox* Combo() const { return m_combo; }
  void AddUrl(const std::string& url);
  std::vector<std::string> Urls() const;

private:
  QComboBox* m_combo = nullptr;
};

struct MainToolbarSet {
  std::map<UINT, QToolBar*> bars;  // by window id
  QToolBar* Bar(UINT id) const {
    auto it = bars.find(id);
    return it == bars.end() ? nullptr : it->second;
  }
};

// Builds the seven bars into the window; `action` makes (or finds) the command action of a button.
// The saved "ToolBar" layout is repaired first, then applied.
MainToolbarSet BuildMainToolbars(QMainWindow* window, bool serverMode,
                                 const std::function<QAction*(const ToolButton&)>& action);
// The bars' layout into the profile (at the frame's destruction) and back.
void SaveToolbarLayout(const MainToolbarSet& set, QMainWindow* window);
void ApplyToolbarLayout(const MainToolbarSet& set, QMainWindow* window, const DockState& state);
// Enables docking on the sides; false for no bar.
bool EnableBarDocking(QToolBar* bar, DWORD sides);
// Shows a button of a bar with another image of the bar's bitmap: the button's mark, struck through
// while the image is not the one its table gives (a switch shown off). False for no action.
bool SetToolButtonImage(QToolBar* bar, QAction* action, int image);

}  // namespace kesto
