#pragma once
// The program's side of the canvas's right-button menus and text tools: the menus open as QMenus over
// the canvas window with the main window's command routing answering their states and running their
// commands, the main menu bar opens as a pop-up on empty canvas, the rename goes through the string
// entry dialog, the colour code through the "Color Select" dialog, spell check and the advanced text
// effects dialog run over the canvas. Installed while a canvas is open.

#include <memory>

#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasElementHost.h"
#include "canvas/CanvasTextTools.h"

class QMenu;
class QWidget;

namespace kesto {

class MainWindow;

class ProgramCanvasMenus : public ICanvasMenuHost, public ICanvasTextTools, public ICanvasElementHost {
public:
  // Installs itself as the canvas's menu host and text tools for its life.
  ProgramCanvasMenus(MainWindow& main, QWidget* canvasWindow);
  ~ProgramCanvasMenus() override;
  ProgramCanvasMenus(const ProgramCanvasMenus&) = delete;
  ProgramCanvasMenus& operator=(const ProgramCanvasMenus&) = delete;

  // The menu the last TrackMenu or TrackMainMenu opened, while it is open.
  QMenu* OpenMenu() const { return m_open; }

  // ---- ICanvasMenuHost ----
  bool HasMainWindow() const override { return true; }
  void TrackMenu(CMfcglView& view, const CanvasMenu& menu, POINT client, bool mainWindowOwner) override;
  void TrackMainMenu(POINT client, int32_t pluginObjectType) override;
  bool SwitchToEnglishKeyboard(bool on) override;
  bool IsPlayoutMode() const override;
  bool GetShowTemplateDlg() const override;
  bool GetShow2DObjectDlg() const override;
  bool GetShow3DObjectDlg() const override;
  bool RunStringEntry(const std::string& prompt, std::string& text, int32_t limit) override;
  bool ChooseColour(COLORREF& colour) override;
  bool GetClipLoadState(CPrimitive* clip, ClipLoadState* state) override;
  // The loaded plug-ins' items registered under the object type's name ("KestoWindow2DObject|").
  void AddPluginItems(CanvasMenu& menu, int32_t objectType) override;
  // A plug-in object's menu: the items registered under its own type name.
  bool BuildPluginObjectMenu(CanvasMenu& menu, CMfcglView& view) override;

  // ---- ICanvasElementHost ----
  bool Is2DObjectDialogVisible() const override;  // Program2DObjectDialog.cpp
  void Hide2DObjectDialog() override;
  void Show2DObjectDialog() override;
  void SetShow2DObjectDlg(bool on) override;
  void SetShowTemplateDlg(bool on) override;
  bool AskYesNo(const std::string& text) override;
  bool GetStyleDocFont(LOGFONTA* font, EFFPAR* effects) const override;
  void ShowTemplateBar() override;  // ProgramTemplateBar.cpp
  void ClearTemplateBarChecks(bool dbLink) override;  // ProgramTemplateBar.cpp

  // ---- ICanvasTextTools ----
  bool RunSpellCheck(CMfcglView& view) override;
  bool RunAdvancedTextEffects(CMfcglView& view, CWindow2D& window, const TextEffectsRequest& request) override;
  std::string GetAssetDirectory(const std::string& kind) const override;
  double GetFrameRate() const override;

private:
  // The main menu bar's popup that holds a command.
  QMenu* FramePopupHolding(UINT id) const;
  void Exec(QMenu& menu, POINT client);
  MainWindow& m_main;
  QWidget* m_canvasWindow;
  QMenu* m_open = nullptr;
};

}  // namespace kesto
