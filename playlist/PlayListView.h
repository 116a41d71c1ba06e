#pragma once
// The playlist view (`CPlayListView`): the view of a playlist document that owns and hosts the
// playlist window, passes the document's archive, commands and messages on to it, counts the undoable
// changes that make the document modified, and places its frame. A Qt-free model: the frame that shows
// it (the MDI child in the program, or a test) implements CPlayListView::Frame.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

class Archive;
class CPlayListDialog;
class CPlayListDoc;
struct CCmdUI;
struct PlayListFileData;

namespace plmsg {
constexpr UINT kLayOut = 0x4AE;           // wParam, lParam non-zero: the window refreshes its layout
constexpr UINT kDocumentDispatch = 0x7FF;  // the document's dispatch interface, a reference added
constexpr UINT kViewLines = 0x804;         // wParam 1: the air line; else the cue line (bit 30: clear the cue)
}  // namespace plmsg

constexpr const char* kPlayListPanePlacement = "Playlist  1";

class CPlayListView {
public:
  class Frame {
  public:
    virtual ~Frame() = default;
    // The stored pane placement "Playlist  1" restored for the view; false without one.
    virtual bool RestorePlacement() { return false; }
    virtual void SavePlacement() {}
    // Without a placement the frame fits the window and docks at the bottom left of the main window.
    virtual void DockBottomLeft() {}
    virtual void SetTitle(const std::string& title) { (void)title; }
    virtual void Minimise() {}
    virtual void Close() {}
  };

  CPlayListView(CPlayListDoc& document, MessageHub& hub, std::string layoutText);
  ~CPlayListView();
  CPlayListView(const CPlayListView&) = delete;
  CPlayListView& operator=(const CPlayListView&) = delete;

  CPlayListDoc& GetDocument() { return m_document; }
  CPlayListDialog* GetWindow() const { return m_window.get(); }
  ReceiverId GetReceiver() const { return m_receiver; }
  const std::string& GetLayoutText() const { return m_layoutText; }
  void SetFrame(Frame* frame) { m_frame = frame; }
  Frame* GetFrame() const { return m_frame; }

  // Makes the window with the layout text.
  void Create();
  void OnInitialUpdate();
  bool IsLaidOut() const { return m_laidOut; }
  void SetNewDocument(bool on) { m_newDocument = on; }
  // 0x4AE.
  void LayOut(WPARAM wParam, LPARAM lParam);
  void OnDestroy();

  // The view's format word, then the window's part.
  void Serialize(Archive& ar, bool older);
  void ReadFile(Archive& ar, PlayListFileData& data) const;
  void ApplyFile(PlayListFileData& data);

  // The edit commands pass to the window; false for a command the view does not route.
  bool OnCommand(UINT id);
  bool OnUpdateCommand(CCmdUI* cmd);
  void OnKeyDown(int key);
  // 0x7EA: a change was made (true) or undone (false).
  void OnChangeNotification(bool made);
  int32_t GetChangeCounter() const { return m_changes; }
  void ResetChangeCounter() { m_changes = 0; }
  // The timecode from the main frame reaches the window after the first update.
  void OnTimecode(const std::string& text);

  static bool IsViewCommand(UINT id);

private:
  CPlayListDoc& m_document;
  MessageHub& m_hub;
  std::unique_ptr<CPlayListDialog> m_window;
  Frame* m_frame = nullptr;
  std::string m_layoutText;
  ReceiverId m_receiver = 0;
  bool m_laidOut = false;
  bool m_newDocument = false;
  int32_t m_changes = 0;
};

}  // namespace kesto
