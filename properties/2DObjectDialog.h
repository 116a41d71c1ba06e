#pragma once
// The floating "2D Object Template" window: the 2D image element of the selected node (its name,
// remote-update flags, database link, actual and scaled size, pixel aspect, bitmap file and its format, and
// the embed flag). Every edit is echoed to the macro recorder as a line of script so that a recorded macro
// repeats it. Qt-free: the window (properties/ui) shows the fields and forwards the operator's actions; the
// services reach the canvas, the database-link dialog and the main frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/TimelineDocHost.h"
#include "platform/WinTypes.h"

namespace kesto {

class C2DObjectPrimitive;
class CNode;
class CTimelineDoc;

class C2DObjectDialog {
public:
  static constexpr int32_t kDialogId = 299;
  static constexpr const char* kTitle = "2D Object Template";
  static constexpr const char* kShowPreference = "SHOW 2DOBJECT DLG";
  static constexpr const char* kFileMissingText = "FILE WAS NOT FOUND";
  static constexpr UINT kMsgRelayout = 1198;  // the main frame laid out its windows
  static constexpr size_t kNameLimit = 128;
  // Controls.
  static constexpr int32_t kNameEdit = 1768, kZltUpdate = 1798, kExtUpdate = 1767, kDBLink = 1955;
  static constexpr int32_t kMetaData = 1956, kActualHeight = 1109, kActualWidth = 1442;
  static constexpr int32_t kScaledHeight = 1111, kScaledWidth = 1112, kPixelAspect = 4561;
  static constexpr int32_t kFileEdit = 1764, kBrowse = 1123, kBitmapHeight = 1108, kBitmapWidth = 1121;
  static constexpr int32_t kType = 1765, kFileMissing = 1443, kEmbed = 4511, kCompress = 4767, kRefresh = 5092;

  // The database link as the database-link dialog edits it.
  struct Link {
    std::string dataSource, table, field;
    int32_t recordNumber = 1;
    int32_t settings = 0;  // its low byte is the "enabled" flag
  };

  struct Services {
    // The database-link dialog on a copy of the link (option words 1 and 0); true on OK.
    std::function<bool(Link& link)> runDBLink;
    // The graphics file dialog starting at the current file; false on Cancel.
    std::function<bool(const std::string& current, std::string* chosen)> browseGraphics;
    std::function<bool(const std::string& path)> fileExists;
    // The path handed to the canvas view as a dropped image asset on the node (its message 2028).
    std::function<void(CNode* node, const std::string& path)> dropImage;
    // The bound document's views hear a hint with a node, the canvas view being the sender.
    std::function<void(uint32_t hint, CNode* node)> notify;
    // The main frame's "SHOW 2DOBJECT DLG" preference.
    std::function<bool()> showPreference;
    std::function<void(bool on)> setShowPreference;
    // The window: shown (without activating) or hidden.
    std::function<void(bool show)> showWindow;
    // True while the program runs in server mode with its user interface hidden.
    std::function<bool()> interfaceHidden;
    // The element re-reads the size and format of its image.
    std::function<void(C2DObjectPrimitive* element)> refreshTexture;
  };

  explicit C2DObjectDialog(Services services = {});

  // ---- binding ----
  // The canvas's selection changed to this node: a 2D image element is bound (with the node's scale at
  // the current frame, when evaluated), refreshed and shown when the preference is on; anything else hides
  // a visible window.
  void ShowObjectDialog(CTimelineDoc* doc, CNode* node, const std::optional<double>& xScale = {},
                        const std::optional<double>& yScale = {});
  void Bind(CTimelineDoc* doc, CNode* node, C2DObjectPrimitive* element, std::optional<double> xScale,
            std::optional<double> yScale);
  // Lets go of the element (its node leaves the scene).
  void Unbind();
  C2DObjectPrimitive* GetElement() const { return m_element; }
  CNode* GetNode() const { return m_node; }

  // ---- the window ----
  void Refresh();
  void Show();
  void Hide();
  bool IsVisible() const { return m_visible; }
  // Cancel, Esc or the close box: hides and turns the show preference off.
  void OnCancel();
  // How far the window moves up so that its bottom stays above the status bar's top (0: it stays).
  static int32_t RaiseAboveStatusBar(int32_t windowBottom, int32_t statusBarTop);

  // ---- the operator's edits ----
  void OnRename(const std::string& text);
  void OnZltUpdateClicked(bool checked);
  void OnExtUpdateClicked(bool checked);
  void OnDBLink();
  void OnEmbedClicked(bool checked);
  void OnCompressClicked(bool checked);
  void OnBrowse();
  // The file-name edit lost the focus (or Enter with the focus in it).
  void OnFileEditDone(const std::string& text, bool modified);
  void OnRefreshImage();

  // ---- the fields the window shows ----
  bool extUpdate = false;
  std::string fileName;
  std::string bitmapHeight, type, bitmapWidth, actualHeight, actualWidth;
  std::string name;
  bool zltUpdate = false;
  std::string scaledHeight, scaledWidth;
  bool embed = true;
  std::string pixelAspect = "1.0";
  Link link;
  bool compress = false;
  bool fileMissing = false;
  bool fileEditModified = false;
  bool CompressEnabled() const { return embed; }

private:
  void RecordFlagLine(const char* property, bool value) const;
  void SetWindowVisible(bool show);

  Services m_services;
  CTimelineDoc* m_doc = nullptr;
  CNode* m_node = nullptr;
  C2DObjectPrimitive* m_element = nullptr;
  std::optional<double> m_xScale, m_yScale;
  bool m_visible = false;
};

// Follows the canvas document for the 2D object window: a selection binds it, a node leaving the scene
// lets its element go. Made and destroyed with the window.
class C2DObjectDialogView : public ITimelineView {
public:
  // The node's X and Y scale at the current frame of the current output channel, when evaluated.
  using ScaleSource = std::function<bool(CNode* node, double* xScale, double* yScale)>;
  C2DObjectDialogView(CTimelineDoc* doc, C2DObjectDialog& dialog, ScaleSource scale,
                      std::function<void()> changed);
  ~C2DObjectDialogView() override;
  C2DObjectDialogView(const C2DObjectDialogView&) = delete;
  C2DObjectDialogView& operator=(const C2DObjectDialogView&) = delete;

  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;
  void FollowSelection(CNode* node);
  void DetachDocument();

private:
  CTimelineDoc* m_doc;
  C2DObjectDialog& m_dialog;
  ScaleSource m_scale;
  std::function<void()> m_changed;
};

}  // namespace kesto
