/*
 * Links the main frame to the browser windows of the MDI area through callbacks, and saves and
 * restores those windows' layouts. The frame holds a browser as an opaque handle, which is checked
 * again at each use because the window may have closed in between. The toolbar and command
 * callbacks take no handle and look up the first browser each time. Saving and restoring both
 * number the windows from 1 in creation order, which is how a window meets its own record again.
 */
#include "app/ui/ProgramBrowser.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <algorithm>

#include "app/MainFrame.h"
#include "assets_db/BrowserLock.h"
#include "browser/ui/BrowserDragQt.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "platform/WindowLayout.h"
#include "playlist/ui/PlayListGridWidget.h"
#include "text2d/FontStyleSource.h"

namespace kesto {

namespace {

BrowserFrameWidget* FrameOf(QMdiSubWindow* window) {
  return window != nullptr ? dynamic_cast<BrowserFrameWidget*>(window->widget()) : nullptr;
}

// The handle is a bare address that may be stale, so IsLive must see it before anything is called
// on it.
BrowserFrameWidget* FromHandle(BrowserHandle handle) {
  auto* frame = reinterpret_cast<BrowserFrameWidget*>(handle);
  return BrowserFrameWidget::IsLive(frame) ? frame : nullptr;
}

BrowserFrameWidget* FirstBrowser(QMdiArea* area) {
  const std::vector<QMdiSubWindow*> windows = BrowserSubWindows(area);
  return windows.empty() ? nullptr : FrameOf(windows.front());
}

// The text windows' font quick keys and named fonts: the styles of the browser window's document.
class BrowserFontStyles : public IFontStyleSource {
public:
  bool FindByHotKey(const std::string& hotKey, FontStyleMatch& out) override {
    return Find(&CBrowserDoc::FindFontStyleByHotKey, hotKey, out);
  }
  bool FindByName(const std::string& name, FontStyleMatch& out) override {
    return Find(&CBrowserDoc::FindFontStyle, name, out);
  }

private:
  // Both look-ups share this path and differ in the member function passed. With no open document
  // or no match it returns false and leaves out untouched.
  static bool Find(FontStyleRecord* (CBrowserDoc::*find)(const std::string&) const, const std::string& text,
                   FontStyleMatch& out) {
    CBrowserLock lock;  // the styles may be read from the play thread
    CBrowserDoc* doc = CBrowserDoc::FirstOpenDocument();
    const FontStyleRecord* style = doc != nullptr ? (doc->*find)(text) : nullptr;
    if (style == nullptr) return false;
    out.font = style->font;
    out.eff = style->effects;
    out.hasBrowserFrame = doc->GetBrowserFrame() != nullptr;
    out.bitmapFont = nullptr;
    return true;
  }
};

}  // namespace

std::vector<QMdiSubWindow*> BrowserSubWindows(QMdiArea* area) {
  std::vector<QMdiSubWindow*> windows;
  if (area == nullptr) return windows;
  // Creation order does not change when the operator activates another window, so the first
  // browser and the saved numbers stay steady.
  for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder))
    if (FrameOf(window) != nullptr) windows.push_back(window);
  return windows;
}

void InstallProgramBrowser(CMainFrame& frame, QMdiArea* area) {
  // The parts below the browser: the automation object model and the text windows' font keys.
  CBrowserDoc::InstallOpenDocumentHooks();
  // A browser's message dropped on a playlist inserts the message's file there.
  PlayListGridWidget::AssetDrop() = BrowserMessageDropPath;
  static BrowserFontStyles styles;
  SetFontStyleSource(&styles);
  BrowserFrameServices& browser = frame.Browser();
  browser.find = [area]() -> BrowserHandle { return reinterpret_cast<BrowserHandle>(FirstBrowser(area)); };
  browser.isLive = [](BrowserHandle handle) { return FromHandle(handle) != nullptr; };
  browser.send = [](BrowserHandle handle, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    BrowserFrameWidget* target = FromHandle(handle);
    if (target == nullptr) return 0;
    // The main frame's look-ups carry their text or GUID in lParam; the frame takes it in wParam.
    const bool lookUp = message == kBrowserFontKeyMessage || message == kBrowserSelectStyleMessage ||
                        message == kBrowserSelectFaceMessage;
    // With wParam 0, a face selection whose text pointer is in lParam goes on as (pointer, 0); a
    // non-zero wParam passes both values unchanged.
    if (lookUp && wParam == 0) return target->WindowProc(message, WPARAM(lParam), 0);
    return target->WindowProc(message, wParam, lParam);
  };
  browser.applyAllFontStyles = [](BrowserHandle handle, bool allStyles) {
    if (BrowserFrameWidget* target = FromHandle(handle)) target->FontStyles().ApplyAllFontStyles(allStyles);
  };
  browser.setSelectedImageExists = [](BrowserHandle handle, bool exists) {
    if (BrowserFrameWidget* target = FromHandle(handle)) target->SetSelectedImageExists(exists);
  };
  // View, Toolbars, "Browser Commands" and "Browser Assets": the first browser window's bars.
  FrameCommandServices& commands = frame.Commands();
  commands.browserVisible = [area] {
    BrowserFrameWidget* first = FirstBrowser(area);
    return first != nullptr && first->isVisible();
  };
  commands.postToBrowser = [area](UINT id) {
    if (BrowserFrameWidget* first = FirstBrowser(area)) {
      if (auto* window = qobject_cast<QMdiSubWindow*>(first->parentWidget())) area->setActiveSubWindow(window);
      first->OnCommand(id);
    }
  };
  commands.browserBarVisible = [area](UINT id) -> std::optional<bool> {
    BrowserFrameWidget* first = FirstBrowser(area);
    if (first == nullptr) return std::nullopt;
    // isHidden tells the bar's own state, so a bar left on counts as visible even while its window
    // is hidden.
    if (id == kCmdCommandsBar) return !first->CommandsBar()->isHidden();
    if (id == kCmdAssetsBar) return !first->AssetsBar()->isHidden();
    return std::nullopt;
  };
}

void SaveBrowserWindowLayouts(QMdiArea* area, const QPoint& origin) {
  int number = 0;
  for (QMdiSubWindow* window : BrowserSubWindows(area)) {
    ++number;
    FrameOf(window)->SaveLayout(number);
    // A minimised window saves the place it returns to, not its minimised one.
    const QRect place = (window->isMinimized() ? window->normalGeometry() : window->geometry()).translated(origin);
    // The right and bottom edges lie one past the last pixel, whereas QRect::right() is the last
    // pixel itself: left 10, width 300 and an origin x of 5 give 15 to 315.
    SavePlacementRecord(NumberedRecordName("Browser", number),
                        RECT{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()},
                        window->isVisible() ? kShowNormal : kShowHidden);
  }
  WriteLayoutTotal("Total Browser", number);
}

void RestoreBrowserWindows(QMdiArea* area, int count, const std::vector<QMdiSubWindow*>& fresh) {
  int number = 0;
  for (QMdiSubWindow* window : BrowserSubWindows(area)) {
    ++number;
    // With count 2 and three browsers, 1 and 2 stay and 3 closes. The list is a copy, so closing a
    // window does not disturb the loop.
    if (number > count) {
      window->close();
      continue;
    }
    if (std::find(fresh.begin(), fresh.end(), window) != fresh.end()) continue;
    // The message itself carries no window number, so the number is set around the call and put
    // back to -1 afterwards.
    SetRestoringBrowser(number);
    FrameOf(window)->WindowProc(kMsgRestoreBrowserLayout, 1, 1);
    SetRestoringBrowser(-1);
  }
}

}  // namespace kesto
