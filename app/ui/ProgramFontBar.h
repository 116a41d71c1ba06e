#pragma once
// The main frame's "Font Selection" bar in the program: its model over the main window's palette store
// and colour dialog, its tool bar, and what it reaches of the window (the open scene document, the
// canvas, the colour dialog, the justification commands). The scene document finds it as its font bar.

#include <memory>

namespace kesto {

class CFontDlgBar;
class FontDlgBarWidget;
class MainWindow;
class ProgramFontBarHost;

class ProgramFontBar {
public:
  // Made after the window's palette store and colour dialog; the bar joins the main frame's bars.
  explicit ProgramFontBar(MainWindow& window);
  // Writes the palettes to the settings.
  ~ProgramFontBar();

  CFontDlgBar& Model() const { return *m_model; }
  FontDlgBarWidget* Widget() const { return m_widget; }

private:
  std::unique_ptr<ProgramFontBarHost> m_host;
  std::unique_ptr<CFontDlgBar> m_model;
  FontDlgBarWidget* m_widget = nullptr;
};

}  // namespace kesto
