#include "playlist/PlayListDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/Archive.h"
#include "platform/CommandTarget.h"
#include "platform/Prompt.h"
#include "platform/SafeSave.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListView.h"

namespace kesto {
namespace {

CPlaylistDocTemplate* g_template = nullptr;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

COLORREF ColourOf(const Variant& value, COLORREF fallback) {
  const Variant& v = FollowReferences(value);
  if (v.IsEmpty() || v.Type() == VT_ERROR) return fallback;
  Variant converted;
  if (FAILED(VariantChangeType(converted, v, 0, VT_I4))) return fallback;
  return COLORREF(uint32_t(converted.IntValue()));
}

[[noreturn]] void ReadOnlyMember() { ThrowDispatchException(kSetNotSupported, "The property cannot be set."); }

}  // namespace

CPlaylistDocTemplate* GetPlaylistDocTemplate() { return g_template; }
void SetPlaylistDocTemplate(CPlaylistDocTemplate* docTemplate) { g_template = docTemplate; }

// ---- one line for automation ----

CPlayListData::CPlayListData(const CPlayListLine& line)
    : control(line.FieldText(plcol::kControl)),
      parameter(line.FieldText(plcol::kParameter)),
      effect(line.FieldText(plcol::kEffect)),
      speed(line.FieldText(plcol::kSpeed)),
      file(line.FieldText(plcol::kFileName)),
      inTime(line.FieldText(plcol::kInTime)),
      outTime(line.FieldText(plcol::kOutTime)),
      channel(line.FieldText(plcol::kChannel)),
      quon(line.FieldText(plcol::kQuon)),
      color(line.textColour),
      backColor(line.backColour) {}

const DispatchTable& CPlayListData::Table() const {
  using D = CPlayListData;
  auto text = [](std::string D::*member) {
    DispatchMember m;
    m.kind = MemberKind::Property;
    m.type = VT_BSTR;
    m.get = [member](void* self, const DispatchArgs&) { return Variant(static_cast<D*>(self)->*member); };
    m.put = [](void*, const DispatchArgs&, const Variant&) { ReadOnlyMember(); };
    return m;
  };
  auto colour = [](COLORREF D::*member) {
    DispatchMember m;
    m.kind = MemberKind::Property;
    m.type = VT_I4;
    m.get = [member](void* self, const DispatchArgs&) { return Variant(int32_t(static_cast<D*>(self)->*member)); };
    m.put = [](void*, const DispatchArgs&, const Variant&) { ReadOnlyMember(); };
    return m;
  };
  static const DispatchTable table = [&] {
    std::vector<DispatchMember> members;
    const std::pair<const char*, std::string D::*> texts[] = {
        {"Control", &D::control}, {"Parameter", &D::parameter}, {"Effect", &D::effect},
        {"Speed", &D::speed},     {"File", &D::file},           {"InTime", &D::inTime},
        {"OutTime", &D::outTime}, {"Channel", &D::channel},     {"Quon", &D::quon}};
    for (const auto& [name, member] : texts) {
      members.push_back(text(member));
      members.back().name = name;
    }
    members.push_back(colour(&D::color));
    members.back().name = "Color";
    members.push_back(colour(&D::backColor));
    members.back().name = "BackColor";
    return DispatchTable(std::move(members));
  }();
  return table;
}

// ---- the document ----

CPlayListDoc::CPlayListDoc(MessageHub& hub) : m_hub(hub) {}

CPlayListDoc::~CPlayListDoc() = default;

unsigned long CPlayListDoc::AddRef() {
  ++m_refs;
  return DispatchObject::AddRef();
}

unsigned long CPlayListDoc::Release() {
  --m_refs;
  return DispatchObject::Release();
}

void CPlayListDoc::AddView(CPlayListView* view) { m_views.push_back(view); }
void CPlayListDoc::RemoveView(CPlayListView* view) { std::erase(m_views, view); }

CPlayListDialog* CPlayListDoc::FirstWindow() const {
  CPlayListView* view = FirstView();
  return view ? view->GetWindow() : nullptr;
}

bool CPlayListDoc::OnNewDocument() {
  m_path.clear();
  m_modified = false;
  if (m_title.empty()) SetTitle("Playlist1");
  m_plainTitle = m_title;
  SetStatusText("Stopped");
  for (CPlayListView* view : m_views) view->SetNewDocument(true);
  return true;
}

void CPlayListDoc::SetTitle(const std::string& title) {
  if (m_hub.IsHubThread()) {
    m_title = title;
    if (onTitle) onTitle(m_title);
  }
  if (!m_titleLock) m_plainTitle = title;
}

void CPlayListDoc::ComposeTitle() {
  m_titleLock = true;
  SetTitle(m_plainTitle + " - " + m_statusText + m_statusSuffix);
  m_titleLock = false;
}

void CPlayListDoc::SetStatusText(const std::string& text) {
  m_statusText = text;
  ComposeTitle();
}

void CPlayListDoc::SetLineNumbers(uint32_t packed) {
  const int16_t take = int16_t(packed & 0xFFFF);
  if (take >= 0) m_takeLine = take;
  if (int32_t(packed) >= 0) m_airLine = int16_t(packed >> 16);
  char text[96];
  if (m_takeLine < 0) std::snprintf(text, sizeof(text), " | Current Take Line: N/A | ");
  else std::snprintf(text, sizeof(text), " | Current Take Line: %d | ", int(m_takeLine));
  m_statusSuffix = text;
  if (m_airLine < 0) std::snprintf(text, sizeof(text), "Current Air Line: N/A");
  else std::snprintf(text, sizeof(text), "Current Air Line: %d", int(m_airLine));
  m_statusSuffix += text;
  ComposeTitle();
}

void CPlayListDoc::SetPathName(const std::string& path) {
  m_path = path;
  SetTitle(std::filesystem::path(path).filename().string());
}

std::string CPlayListDoc::GetMessagePath(const std::string& name) const {
  std::string trimmed = Trim(name);
  if (messageFolder.empty()) return trimmed;
  if (!trimmed.empty() && trimmed.size() <= 8 && std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char c) { return std::isdigit(c); })) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08d.kst", std::atoi(trimmed.c_str()));
    trimmed = digits;
  }
  std::string result = messageFolder + "\\" + trimmed;
  for (size_t at = result.find("\\\\"); at != std::string::npos; at = result.find("\\\\", at)) result.erase(at, 1);
  return result;
}

void CPlayListDoc::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(plfile::kDocumentFormat);
    for (CPlayListView* view : m_views) view->Serialize(ar, false);
    return;
  }
  // Every part is read before anything of it is applied.
  std::vector<PlayListFileData> parts(m_views.size());
  if (!m_olderFile) {
    if (ar.Remaining() < 4) throw ArchiveException(ArchiveException::badFormat, "playlist file cut short");
    DWORD format = 0;
    ar >> format;
  }
  for (size_t i = 0; i < m_views.size(); ++i) {
    parts[i].older = m_olderFile;
    m_views[i]->ReadFile(ar, parts[i]);
  }
  for (size_t i = 0; i < m_views.size(); ++i) m_views[i]->ApplyFile(parts[i]);
}

bool CPlayListDoc::OnOpenDocument(const std::string& path) {
  m_olderFile = IsOlderPlayListFile(path);
  try {
    FileStream stream(path, FileStream::read);
    Archive ar(stream, Archive::load);
    Serialize(ar);
  } catch (const std::exception& error) {
    m_olderFile = false;
    PlayListHost().ShowMessage(std::string("Unable to read the playlist ") + path + ": " + error.what(), "Kesto");
    return false;
  }
  m_olderFile = false;
  SetPathName(path);
  m_plainTitle = m_title;
  m_modified = false;
  for (CPlayListView* view : m_views) view->ResetChangeCounter();
  SetStatusText("Stopped");
  return true;
}

bool CPlayListDoc::OnSaveDocument(const std::string& path) {
  try {
    SafeSave save(path);
    {
      FileStream stream(save.TemporaryPath().string(), FileStream::write);
      Archive ar(stream, Archive::store);
      Serialize(ar);
      ar.Flush();
    }
    save.Commit();
  } catch (const std::exception& error) {
    PlayListHost().ShowMessage(std::string("Unable to save the playlist ") + path + ": " + error.what(), "Kesto");
    return false;
  }
  m_modified = false;
  for (CPlayListView* view : m_views) view->ResetChangeCounter();
  return true;
}

bool CPlayListDoc::SaveModified() {
  const std::string shown = m_title;
  m_title = m_plainTitle;
  if (m_path.empty()) {
    const std::string folder = PlayListHost().GetAssetDirectory("Playlists");
    if (!folder.empty()) m_path = (std::filesystem::path(folder) / (m_plainTitle + ".ply")).string();
  }
  bool result = true;
  if (m_modified) {
    const int answer = askSave ? askSave(m_plainTitle) : IDNO;
    if (answer == IDCANCEL) result = false;
    else if (answer == IDYES) result = !m_path.empty() && OnSaveDocument(m_path);
  }
  m_title = shown;
  return result;
}

bool CPlayListDoc::CanCloseFrame() {
  if (m_refs.load() >= 2) {
    if (CPlayListView* view = FirstView(); view && view->GetFrame()) view->GetFrame()->Minimise();
    return false;
  }
  return SaveModified();
}

bool CPlayListDoc::OnUpdateCommand(CCmdUI* cmd) const {
  if (!cmd || (cmd->id != kFileSaveCommand && cmd->id != kFileSaveAsCommand)) return false;
  cmd->Enable(m_title.rfind("MOS Playlist", 0) != 0);
  return true;
}

// ---- automation ----

template <class Fn>
bool CPlayListDoc::Modify(int32_t mode, int32_t line, Fn&& change) {
  CPlayListDialog* window = FirstWindow();
  if (!window) return false;
  HANDLE lock = window->GetModifyLockEvent();
  if (lock) SetEvent(lock);
  bool done = false;
  try {
    if (window->CanModifyLine(mode, line)) {
      change(*window);
      done = true;
    }
  } catch (...) {
    if (lock) ResetEvent(lock);
    throw;
  }
  if (lock) ResetEvent(lock);
  return done;
}

void CPlayListDoc::SendView(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CPlayListView* view = FirstView()) m_hub.Send(view->GetReceiver(), message, wParam, lParam);
}

void CPlayListDoc::Play() {
  if (CPlayListDialog* window = FirstWindow()) window->OnCommand(CPlayListDialog::kPlayButton);
}
void CPlayListDoc::Stop() {
  if (CPlayListDialog* window = FirstWindow()) window->OnCommand(CPlayListDialog::kStopButton);
}
void CPlayListDoc::Step() {
  if (CPlayListDialog* window = FirstWindow()) window->OnCommand(CPlayListDialog::kTakeButton);
}

IDispatch* CPlayListDoc::GetItem(int32_t index) {
  CPlayListDialog* window = FirstWindow();
  if (!window || index < 0 || index >= kPlayListLineCount) return nullptr;
  CPlayListLine* line = window->Grid().GetLineAt(index);
  return line ? new CPlayListData(*line) : nullptr;
}

void CPlayListDoc::Delete(int32_t index) {
  if (index < 0 || index >= kPlayListLineCount) return;
  Modify(0, index, [index](CPlayListDialog& window) { window.Grid().RemoveLine(index); });
}

void CPlayListDoc::DeleteAll() {
  Modify(1, -1, [](CPlayListDialog& window) { window.Grid().ResetAllLines(); });
}

void CPlayListDoc::Save(const std::string& path) {
  if (OnSaveDocument(path)) SetPathName(path);
}

int32_t CPlayListDoc::Count() const {
  CPlayListDialog* window = FirstWindow();
  return window ? window->Grid().CountUsedLines() : -1;
}

int32_t CPlayListDoc::Add(const std::vector<std::string>& texts, const Variant& colour, const Variant& background) {
  const int32_t index = Count();
  if (index < 0) return -1;
  static constexpr int32_t kColumns[] = {plcol::kControl, plcol::kParameter, plcol::kEffect, plcol::kSpeed, plcol::kFileName,
                                         plcol::kInTime,  plcol::kOutTime,   plcol::kChannel, plcol::kQuon};
  Modify(0, index, [&](CPlayListDialog& window) {
    CPlayListLine* line = window.Grid().GetLineAt(index);
    if (!line) return;
    for (size_t i = 0; i < texts.size() && i < std::size(kColumns); ++i) line->SetField(kColumns[i], texts[i].substr(0, kPlayListFieldLimit));
    line->textColour = ColourOf(colour, 0xFFFFFF);
    line->backColour = ColourOf(background, 0);
    window.Grid().InvalidateRow(index);
  });
  return -1;
}

int32_t CPlayListDoc::AddWithParam(const std::string& text, const Variant& colour, const Variant& background) {
  IPlayListHost& host = PlayListHost();
  if (host.IsLogging()) host.WriteLog("Received external playlist update", "Playlist", 1);
  CPlayListDialog* window = FirstWindow();
  if (!window) return -1;
  if (text.empty()) {
    Variant colourCopy = colour, backgroundCopy = background;
    return int32_t(m_hub.Send(window->Grid().GetReceiver(), 0x803, reinterpret_cast<WPARAM>(&colourCopy),
                              reinterpret_cast<LPARAM>(&backgroundCopy)));
  }
  const int32_t index = Count();
  const bool done = Modify(0, index, [&](CPlayListDialog& w) {
    CPlayListLine* line = w.Grid().GetLineAt(index);
    if (!line) return;
    size_t at = 0;
    while (at < text.size()) {
      const size_t cr = text.find('\r', at);
      if (cr == std::string::npos) break;
      size_t lf = text.find('\n', cr + 1);
      if (lf == std::string::npos) lf = text.size();
      line->SetFieldByName(text.substr(at, cr - at), text.substr(cr + 1, lf - cr - 1).substr(0, kPlayListFieldLimit));
      line->textColour = ColourOf(colour, 0xFFFFFF);
      line->backColour = ColourOf(background, 0);
      at = lf + 1;
    }
    w.Grid().InvalidateRow(index);
  });
  return done ? index : -1;
}

int32_t CPlayListDoc::AddField(const std::string& name, const std::string& value, bool startNew, bool nextLine,
                               const Variant& repaint) {
  CPlayListDialog* window = FirstWindow();
  if (!window) return -1;
  // 0 never repaints, above 0 always, else when moving to the next line.
  int mode = 0;
  const Variant& r = FollowReferences(repaint);
  if (!r.IsEmpty() && r.Type() != VT_ERROR) {
    Variant converted;
    if (SUCCEEDED(VariantChangeType(converted, r, 0, VT_I4))) mode = converted.IntValue() == 0 ? -1 : (converted.IntValue() > 0 ? 1 : 0);
  }
  CPlayListCtrl& grid = window->Grid();
  if (startNew) {
    const bool cleared = Modify(1, -1, [&](CPlayListDialog& w) {
      if (m_rememberedLine != -2) {
        m_rememberedLine = w.Grid().GetTakeLine();
        CPlayListLine* cue = w.Grid().GetLineAt(m_rememberedLine);
        m_rememberedFile = cue ? cue->FieldText(plcol::kFileName) : std::string();
      }
      w.ClearAllLines();
      m_nextLine = 0;
    });
    if (!cleared) return -1;
  }
  const int32_t row = m_nextLine;
  const bool done = Modify(0, row, [&](CPlayListDialog& w) {
    CPlayListLine* line = w.Grid().GetLineAt(row);
    if (!line) return;
    line->SetFieldByName(name, value.substr(0, kPlayListFieldLimit));
    if (Lower(name) == "effect") line->ParseCutEffectParams(value);
    if (row == m_rememberedLine && Lower(name) == "file name") {
      if (value != m_rememberedFile) w.UpdateTakeButton(true);
      m_rememberedLine = -1;
    }
  });
  if (!done) return -1;
  if (nextLine) {
    if (mode != -1) grid.InvalidateRow(row);
    ++m_nextLine;
  } else if (mode == 1) {
    grid.InvalidateRow(row);
  }
  return 0;
}

void CPlayListDoc::Flash(int32_t line, int32_t on, int32_t off, int32_t colour, int32_t duration) {
  if (CPlayListDialog* window = FirstWindow()) window->Grid().FlashLine(line, DWORD(on), DWORD(off), COLORREF(colour), DWORD(duration));
}

int32_t CPlayListDoc::GetPreviewLine() const {
  CPlayListDialog* window = FirstWindow();
  return window ? window->Grid().GetTakeLine() : -1;
}

void CPlayListDoc::SetPreviewLine(int32_t line) {
  if (line == -2) {
    m_rememberedLine = -2;
    return;
  }
  m_rememberedLine = -1;
  if (line == -1) return;
  SendView(plmsg::kViewLines, 0, LPARAM(line));
}

int32_t CPlayListDoc::GetAirLine() const {
  CPlayListDialog* window = FirstWindow();
  return window ? window->GetWindowAirLine() : -1;
}

void CPlayListDoc::SetAirLine(int32_t line) {
  m_airLine = int16_t(line);
  SendView(plmsg::kViewLines, 1, LPARAM(line));
}

bool CPlayListDoc::ReleaseWaitForKey() {
  CPlayListDialog* window = FirstWindow();
  return window ? window->GetWaits()->ContinueWait() != 0 : false;
}

Variant CPlayListDoc::MPlay(const DispatchArgs&) { Play(); return Variant(); }
Variant CPlayListDoc::MStop(const DispatchArgs&) { Stop(); return Variant(); }
Variant CPlayListDoc::MStep(const DispatchArgs&) { Step(); return Variant(); }
Variant CPlayListDoc::MGetItem(const DispatchArgs& a) {
  IDispatch* item = GetItem(a.I4(0));
  return item ? Variant::AttachDispatch(item) : Variant();
}
Variant CPlayListDoc::MDelete(const DispatchArgs& a) { Delete(a.I4(0)); return Variant(); }
Variant CPlayListDoc::MDeleteAll(const DispatchArgs&) { DeleteAll(); return Variant(); }
Variant CPlayListDoc::MSave(const DispatchArgs& a) { Save(a.Str(0)); return Variant(); }
Variant CPlayListDoc::MAdd(const DispatchArgs& a) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < 9; ++i) texts.push_back(a.Str(i));
  return Variant(Add(texts, a[9], a[10]));
}
Variant CPlayListDoc::MAddWithParam(const DispatchArgs& a) { return Variant(AddWithParam(a.Str(0), a[1], a[2])); }
Variant CPlayListDoc::MCount(const DispatchArgs&) { return Variant(Count()); }
Variant CPlayListDoc::MGetCaption(const DispatchArgs&) { return Variant(m_title); }
void CPlayListDoc::MSetCaption(const DispatchArgs&, const Variant& v) {
  Variant text;
  if (SUCCEEDED(VariantChangeType(text, v, 0, VT_BSTR))) SetTitle(text.Str());
}
Variant CPlayListDoc::MAddField(const DispatchArgs& a) {
  return Variant(AddField(a.Str(0), a.Str(1), a.Bool(2), a.Bool(3), a[4]));
}
Variant CPlayListDoc::MGetMessageFolder(const DispatchArgs&) { return Variant(messageFolder); }
void CPlayListDoc::MSetMessageFolder(const DispatchArgs&, const Variant& v) {
  Variant text;
  if (SUCCEEDED(VariantChangeType(text, v, 0, VT_BSTR))) messageFolder = text.Str();
}
Variant CPlayListDoc::MFlash(const DispatchArgs& a) {
  Flash(a.I4(0), a.I4(1), a.I4(2), a.I4(3), a.I4(4));
  return Variant();
}
Variant CPlayListDoc::MGetPreviewLine(const DispatchArgs&) { return Variant(GetPreviewLine()); }
void CPlayListDoc::MSetPreviewLine(const DispatchArgs&, const Variant& v) { SetPreviewLine(int32_t(v.IntValue())); }
Variant CPlayListDoc::MGetAirLine(const DispatchArgs&) { return Variant(GetAirLine()); }
void CPlayListDoc::MSetAirLine(const DispatchArgs&, const Variant& v) { SetAirLine(int32_t(v.IntValue())); }
Variant CPlayListDoc::MReleaseWaitForKey(const DispatchArgs&) { return Variant::Bool(ReleaseWaitForKey()); }

const DispatchTable& CPlayListDoc::Table() const {
  using D = CPlayListDoc;
  static const DispatchTable table =
      MemberList<D>()
          .Method("Play", {VT_BOOL}, VT_EMPTY, &D::MPlay)
          .Method("Stop", {}, VT_EMPTY, &D::MStop)
          .Method("Step", {VT_BOOL}, VT_EMPTY, &D::MStep)
          .Method("GetItem", {VT_I4}, VT_DISPATCH, &D::MGetItem)
          .Method("Delete", {VT_I4}, VT_EMPTY, &D::MDelete)
          .Method("DeleteAll", {}, VT_EMPTY, &D::MDeleteAll)
          .Method("Save", {VT_BSTR}, VT_EMPTY, &D::MSave)
          .Method("Add", {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_VARIANT, VT_VARIANT}, VT_I4, &D::MAdd)
          .Method("AddWithParam", {VT_BSTR, VT_VARIANT, VT_VARIANT}, VT_I4, &D::MAddWithParam)
          .ReadOnly("Count", VT_I4, &D::MCount)
          .Property("Caption", VT_BSTR, &D::MGetCaption, &D::MSetCaption)
          .Method("AddField", {VT_BSTR, VT_BSTR, VT_BOOL, VT_BOOL, VT_VARIANT}, VT_I4, &D::MAddField)
          .Property("MessageFolder", VT_BSTR, &D::MGetMessageFolder, &D::MSetMessageFolder)
          .Method("Flash", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &D::MFlash)
          .Property("PreviewLine", VT_I4, &D::MGetPreviewLine, &D::MSetPreviewLine)
          .Property("AirLine", VT_I4, &D::MGetAirLine, &D::MSetAirLine)
          .Method("Take", {VT_BOOL}, VT_EMPTY, &D::MStep)
          .Method("ReleaseWaitForKey", {}, VT_BOOL, &D::MReleaseWaitForKey)
          .Build();
  return table;
}

// ---- the template ----

CPlaylistDocTemplate::CPlaylistDocTemplate(MessageHub& hub) : m_hub(hub) {}

CPlaylistDocTemplate::~CPlaylistDocTemplate() {
  if (m_view) {
    if (CPlayListView::Frame* frame = m_view->GetFrame()) {
      m_view->SetFrame(nullptr);
      frame->Close();
    }
  }
  m_view.reset();
  if (m_document) m_document->Release();
}

bool CPlaylistDocTemplate::CloseDocument() {
  if (!m_document) return true;
  if (!m_document->CanCloseFrame()) return false;
  if (m_view) {
    if (CPlayListView::Frame* frame = m_view->GetFrame()) {
      m_view->SetFrame(nullptr);
      frame->Close();
    }
  }
  m_view.reset();
  CPlayListDoc* document = m_document;
  m_document = nullptr;
  document->onTitle = nullptr;
  document->Release();
  return true;
}

void CPlaylistDocTemplate::DropDocument() {
  if (m_view) m_view->SetFrame(nullptr);
  m_view.reset();
  if (!m_document) return;
  CPlayListDoc* document = m_document;
  m_document = nullptr;
  document->onTitle = nullptr;
  document->askSave = nullptr;
  document->Release();
}

CPlayListDoc* CPlaylistDocTemplate::OpenDocumentFile(const std::string& path, bool visible) {
  (void)visible;
  if (stopPlaylist) stopPlaylist();
  // At most one playlist is open.
  if (m_document && !CloseDocument()) return nullptr;
  m_document = new CPlayListDoc(m_hub);
  m_view = std::make_unique<CPlayListView>(*m_document, m_hub, layoutText);
  m_view->Create();
  if (createFrame) createFrame(*m_view);
  const bool opened = path.empty() ? m_document->OnNewDocument() : m_document->OnOpenDocument(path);
  if (!opened) {
    CloseDocument();
    return nullptr;
  }
  m_view->OnInitialUpdate();
  return m_document;
}

}  // namespace kesto
