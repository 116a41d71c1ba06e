#pragma once
// Playlists as documents: the template that makes the one playlist document with its view and frame
// (`CPlaylistDocTemplate`), the document with its title and status line, its message folder and its
// automation members (`CPlayListDoc`), and the read-only automation object of one line
// (`CPlayListData`). Qt-free: the program gives the template the frames its views show in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

class Archive;
class CPlayListDialog;
class CPlayListLine;
class CPlayListView;
struct CCmdUI;

// The document string of the playlist template (resource 149).
constexpr const char* kPlayListDocString =
    "\nPlaylist\nPlayList\nPlaylist Files (*.ply)\n.ply\nPlaylist.Document\nPlaylist Document";
constexpr int32_t kPlayListTemplateId = 149;
constexpr UINT kFileSaveCommand = 57603;
constexpr UINT kFileSaveAsCommand = 57604;

class CPlayListData : public DispatchObject {
public:
  explicit CPlayListData(const CPlayListLine& line);
  std::string control, parameter, effect, speed, file, inTime, outTime, channel, quon;
  COLORREF color = 0, backColor = 0;

protected:
  const DispatchTable& Table() const override;
};

class CPlayListDoc : public DispatchObject {
public:
  explicit CPlayListDoc(MessageHub& hub);
  ~CPlayListDoc() override;

  unsigned long AddRef() override;
  unsigned long Release() override;
  // The references held on the document (1: only its template's).
  unsigned long ReferenceCount() const { return m_refs.load(); }

  // ---- document ----
  bool OnNewDocument();
  // Reads a ".ply" file; false (with the reason shown) when it cannot be read; nothing of a damaged
  // file is applied.
  bool OnOpenDocument(const std::string& path);
  // Writes a temporary file beside the path and renames it over the path once whole.
  bool OnSaveDocument(const std::string& path);
  // Asks whether to save a modified document; false when the operator cancels.
  bool SaveModified();
  // An automation client holding the document minimises the frame instead (false).
  bool CanCloseFrame();
  void Serialize(Archive& ar);
  bool OnUpdateCommand(CCmdUI* cmd) const;

  void SetTitle(const std::string& title);
  // The window title: plain title, " - ", status text and suffix.
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetPlainTitle() const { return m_plainTitle; }
  void SetStatusText(const std::string& text);
  void SetLineNumbers(uint32_t packed);
  const std::string& GetPathName() const { return m_path; }
  void SetPathName(const std::string& path);
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified) { m_modified = modified; }
  bool IsOlderFile() const { return m_olderFile; }
  std::string GetMessagePath(const std::string& name) const;
  std::string messageFolder;

  void AddView(CPlayListView* view);
  void RemoveView(CPlayListView* view);
  CPlayListView* FirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  CPlayListDialog* FirstWindow() const;

  // ---- automation ----
  void Play();
  void Stop();
  void Step();
  // A new line object (the caller's reference); none out of range or without a line.
  IDispatch* GetItem(int32_t index);
  void Delete(int32_t index);
  void DeleteAll();
  void Save(const std::string& path);
  int32_t Add(const std::vector<std::string>& texts, const Variant& colour, const Variant& background);
  int32_t AddWithParam(const std::string& text, const Variant& colour, const Variant& background);
  int32_t Count() const;
  int32_t AddField(const std::string& name, const std::string& value, bool startNew, bool nextLine, const Variant& repaint);
  void Flash(int32_t line, int32_t on, int32_t off, int32_t colour, int32_t duration);
  int32_t GetPreviewLine() const;
  void SetPreviewLine(int32_t line);
  int32_t GetAirLine() const;
  void SetAirLine(int32_t line);
  bool ReleaseWaitForKey();

  // The title the frame shows changed.
  std::function<void(const std::string&)> onTitle;
  // Asks the operator whether to save the named document: IDYES, IDNO or IDCANCEL.
  std::function<int(const std::string&)> askSave;

protected:
  const DispatchTable& Table() const override;

private:
  Variant MPlay(const DispatchArgs&);
  Variant MStop(const DispatchArgs&);
  Variant MStep(const DispatchArgs&);
  Variant MGetItem(const DispatchArgs&);
  Variant MDelete(const DispatchArgs&);
  Variant MDeleteAll(const DispatchArgs&);
  Variant MSave(const DispatchArgs&);
  Variant MAdd(const DispatchArgs&);
  Variant MAddWithParam(const DispatchArgs&);
  Variant MCount(const DispatchArgs&);
  Variant MGetCaption(const DispatchArgs&);
  void MSetCaption(const DispatchArgs&, const Variant&);
  Variant MAddField(const DispatchArgs&);
  Variant MGetMessageFolder(const DispatchArgs&);
  void MSetMessageFolder(const DispatchArgs&, const Variant&);
  Variant MFlash(const DispatchArgs&);
  Variant MGetPreviewLine(const DispatchArgs&);
  void MSetPreviewLine(const DispatchArgs&, const Variant&);
  Variant MGetAirLine(const DispatchArgs&);
  void MSetAirLine(const DispatchArgs&, const Variant&);
  Variant MReleaseWaitForKey(const DispatchArgs&);
  // Runs a change under the window's change lock; false when the window refuses the line.
  template <class Fn>
  bool Modify(int32_t mode, int32_t line, Fn&& change);
  void ComposeTitle();
  void SendView(UINT message, WPARAM wParam, LPARAM lParam);

  MessageHub& m_hub;
  std::atomic<unsigned long> m_refs{1};
  std::vector<CPlayListView*> m_views;
  std::string m_title;
  std::string m_path;
  bool m_modified = false;
  // In the order the playlist keeps them.
  bool m_olderFile = false;
  int16_t m_takeLine = 0;
  int16_t m_airLine = -1;
  std::string m_plainTitle;
  std::string m_statusSuffix;
  std::string m_statusText;
  bool m_titleLock = false;
  int32_t m_rememberedLine = -1;
  std::string m_rememberedFile;
  int32_t m_nextLine = 0;
};

class CPlaylistDocTemplate {
public:
  explicit CPlaylistDocTemplate(MessageHub& hub);
  ~CPlaylistDocTemplate();

  // The column layout text for the next playlist window; the new-playlist commands empty it.
  std::string layoutText;
  // Makes the frame a new view shows in (the program's MDI child); none: no frame.
  std::function<void(CPlayListView&)> createFrame;
  // Stops the running playlist before another is opened.
  std::function<void()> stopPlaylist;

  // Stops and closes the open playlist first; none when it is still open afterwards. An empty path
  // makes a new playlist.
  CPlayListDoc* OpenDocumentFile(const std::string& path, bool visible = true);
  // Closes the document (asking to save it); false when it stays open.
  bool CloseDocument();
  // The frame went without closing (the main window closes): the view and the document go, unasked.
  void DropDocument();
  CPlayListDoc* GetDocument() const { return m_document; }
  CPlayListView* GetView() const { return m_view.get(); }

private:
  MessageHub& m_hub;
  CPlayListDoc* m_document = nullptr;  // the template's reference
  std::unique_ptr<CPlayListView> m_view;
};

// The program's playlist template (none before the program installs one).
CPlaylistDocTemplate* GetPlaylistDocTemplate();
void SetPlaylistDocTemplate(CPlaylistDocTemplate* docTemplate);

}  // namespace kesto
