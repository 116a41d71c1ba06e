#pragma once
// A browser window: the browser document with its icon grids of font styles, messages and pictures,
// one shown at a time, under the toolbars "Browser Commands" and "Browser Assets".

#include <QWidget>
#include <memory>

#include "browser/BrowserDoc.h"
#include "browser/BrowserIconList.h"
#include "browser/BrowserLayout.h"

class QMdiArea;
class QMdiSubWindow;
class QStackedWidget;
class QToolBar;

namespace kesto {

class IconGridWidget;

class BrowserFrameWidget : public QWidget, public CBrowserFrameLink, public CBrowserDocView {
public:
  // Takes a document that opened its sources.
  BrowserFrameWidget(std::unique_ptr<CBrowserDoc> doc, QWidget* parent = nullptr);
  ~BrowserFrameWidget() override;

  CBrowserDoc& Document() { return *m_doc; }
  IconGridWidget* Grid(int kind) const;
  IconGridWidget* ActiveGrid() const { return Grid(m_kind); }
  QToolBar* CommandsBar() const { return m_commands; }
  QToolBar* AssetsBar() const { return m_assets; }
  // Shows the grid of fonts (0), messages (1) or pictures (3).
  void SetAssetType(int kind);
  void SetIconSize(int hint);
  int IconSizeHint() const { return m_sizeHint; }
  // The kind and icon size of a saved layout; writes this window's layout under its number.
  void ApplyLayout(const BrowserLayout& layout);
  void SaveLayout(int number) const;
  // Ctrl+Tab: the next kind this window shows.
  void CycleAssetType();

  // CBrowserFrameLink
  int AssetType() const override { return m_kind; }
  // Where the message and picture lists' file notices go.
  ReceiverId NotifyWindow() const override { return m_receiver; }
  void SendToActiveView(UINT command) override;
  void SetWindowTitle(const std::string& title) override;
  // CBrowserDocView
  void OnUpdate(CBrowserDoc* doc, int hint, void* object) override;

private:
  // A watched message (2037) or picture (2038) file changed: its record's state, its cell repainted.
  LRESULT OnFileNotice(UINT message, WPARAM id, LPARAM action);

  std::unique_ptr<CBrowserDoc> m_doc;
  ReceiverId m_receiver = 0;
  CBrowserFontIconList m_fontList;
  CBrowserMessageIconList m_messageList;
  CBrowserPictureIconList m_pictureList;
  std::unique_ptr<CBrowserIconView> m_iconView;
  QToolBar* m_commands = nullptr;
  QToolBar* m_assets = nullptr;
  QStackedWidget* m_stack = nullptr;
  IconGridWidget* m_grids[3] = {};
  int m_kind = kAssetFonts;
  int m_sizeHint = kHintMediumIcons;
  bool m_taviskEnabled = false;
};

// Makes a browser document over `host` and, when it opens its sources, a browser window for it in the
// area; none when the document refused (it said why).
QMdiSubWindow* OpenBrowserWindow(QMdiArea& area, BrowserDocHost host);

}  // namespace kesto
