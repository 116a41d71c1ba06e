#pragma once
// The properties window of the program, as its document template makes it: the properties document,
// its frame and its view, opened on the first request and kept (hidden when closed) until the main
// window goes. It binds the document to the open scene document, answers the view's window messages
// on the message hub, keeps its placement in "Property Sheet" and runs Save and Save As on the scene.

#include <functional>
#include <memory>

#include "platform/MessageHub.h"
#include "properties/StyleDoc.h"
#include "properties/StylePageLoader.h"
#include "properties/StyleView.h"

class QMdiArea;
class QWidget;

namespace kesto {

class CTimelineDoc;
class StyleFrameWidget;
class StyleViewWidget;

// Window commands that open a window and bind the properties document to the scene.
inline constexpr int kTimelineWindowCommand = 32891;
inline constexpr int kSceneGraphWindowCommand = 32934;
inline constexpr int kPropertiesWindowCommand = 32935;
inline constexpr int kSceneTreeWindowCommand = 32950;

// The block of message 0x8064: the style font and effects.
struct StyleMessage {
  LOGFONTA font{};
  EFFPAR effects;
};

class PropertiesWindow : public IStyleViewHost, public IStyleDocHost {
public:
  // `activeScene` answers the open scene document, `canvasFrame` the canvas's frame window (either may
  // answer null).
  PropertiesWindow(QMdiArea& area, std::function<CTimelineDoc*()> activeScene, std::function<QWidget*()> canvasFrame);
  ~PropertiesWindow() override;
  PropertiesWindow(const PropertiesWindow&) = delete;
  PropertiesWindow& operator=(const PropertiesWindow&) = delete;

  // Opens the window (made on the first call) and shows it.
  void Open();
  bool IsCreated() const { return m_view != nullptr; }
  bool IsShown() const;
  // The window commands: the properties command opens the window; each binds the document to the
  // active scene. False for other commands.
  bool OnWindowCommand(int command);
  // A canvas was made: the document follows the active scene.
  void BindActiveScene();
  void SetPlayoutMode(bool on);
  void SavePlacement();

  CStyleDoc& Document() { return m_doc; }
  CStyleView* View() const { return m_view.get(); }
  StyleFrameWidget* Frame() const { return m_frame; }
  StyleViewWidget* ViewWidget() const { return m_viewWidget; }
  ReceiverId Receiver() const { return m_receiver; }

  // ---- IStyleViewHost ----
  int32_t RegisterTimeWindow(CStyleView& view) override;
  void UnregisterTimeWindow(CStyleView& view) override;
  CTimelineDoc* GetActiveSceneDoc() override { return m_activeScene ? m_activeScene() : nullptr; }
  bool IsPlayoutMode() const override;
  bool IsServerMode() const override;
  bool IsServerRestricted() const override;
  bool RestorePlacement(RECT& frame) override;
  RECT GetFrameRect() const override;
  void SendStyleToMainFrame(const LOGFONTA& font, const EFFPAR& effects) override;
  void RedrawSheet() override;
  bool IsLeftButtonDown() const override;
  void MoveTimeDisplay(int32_t frame) override;
  void ShowStyleFontInBrowser(const LOGFONTA& font, const EFFPAR& effects, bool byName) override;
  void ClosePalettePreview() override {
    if (m_closePalettePreview) m_closePalettePreview();
  }
  // What lets the main window's palette dialog go of the element it previews (a node was deleted).
  void SetPalettePreviewCloser(std::function<void()> close) { m_closePalettePreview = std::move(close); }
  // ---- IStyleDocHost ----
  void SaveSceneDocument(CTimelineDoc& document, bool saveAs) override;

private:
  void Create();
  void InstallHandlers();
  void AddCommands();
  void UpdateCommands();
  void Sync();

  QMdiArea& m_area;
  std::function<CTimelineDoc*()> m_activeScene;
  std::function<QWidget*()> m_canvasFrame;
  std::function<void()> m_closePalettePreview;
  CStyleDoc m_doc;
  CStylePageLoader m_loader;  // loads the pages from the selection and carries their edits to the scene
  std::unique_ptr<CStyleView> m_view;
  StyleFrameWidget* m_frame = nullptr;  // owned by the MDI area
  StyleViewWidget* m_viewWidget = nullptr;
  ReceiverId m_receiver = 0;
  bool m_restoring = false;
};

}  // namespace kesto
