/*
 * Keeps one browser window's asset lists, loads them from their databases and servers, and tells
 * the views when they change. A data source is checked and then opened; loads refill a list under
 * its search criteria, and UpdateAllViews passes on a hint with the list. Font loads and updates
 * run under the browser lock, which also guards the shared list of open documents; message and
 * picture loads do not take it here. Tavisk and Quantel lists are fetched on first use and stay
 * marked as pending until a query succeeds. Dialogs, preferences and server queries come from the
 * host's callbacks.
 */
#include "browser/BrowserDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "assets_db/BrowserLock.h"
#include "assets_db/DataSources.h"
#include "assets_db/OpenBrowserDocument.h"
#include "assets_db/odbc/Installer.h"
#include "assets_db/Thumbnails.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Guid.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {

void Show(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

// Replaces the first "%s" as plain text, so a percent sign inside the value does no harm; a
// pattern without "%s" comes back unchanged.
std::string Format(const char* pattern, const std::string& value) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Whether a source can be opened: a sound name with a database file that may be written.
// A source of a database server's driver (PostgreSQL, for sites sharing one asset database): it names
// no file, and the open tells whether it serves.
bool IsServerDataSource(const std::string& name) {
  // The first scope that has the name decides, so a user source hides a system source of the same
  // name, even when the user one is no server source.
  for (odbc::DsnScope scope : {odbc::DsnScope::User, odbc::DsnScope::System}) {
    if (!odbc::DataSourceExists(name, scope)) continue;
    std::string driver = odbc::DataSourceValue(name, "Driver", scope).value_or("");
    // Lower case lets a driver named "PostgreSQL Unicode" match as well as a library path
    // containing "psqlodbc".
    for (char& c : driver) c = char(std::tolower(static_cast<unsigned char>(c)));
    return driver.find("postgresql") != std::string::npos || driver.find("psqlodbc") != std::string::npos;
  }
  return false;
}

// Whether a source may be opened: its database file found and writable, or a server's source. `path`
// is the file found (empty for none).
enum class SourceCheck { Missing, Refused, Usable };
// Refused is kept apart from Missing because the callers that change a source report a missing one
// but return without a message for a refused one. The server test comes last, for names without a
// database file.
SourceCheck CheckSource(const std::string& name, std::string& path) {
  path.clear();
  if (!odbc::IsValidDataSourceName(name)) return SourceCheck::Missing;
  if (GetDSNDatabasePath(name, path)) return EnsureDatabaseWritable(path) ? SourceCheck::Usable : SourceCheck::Refused;
  return IsServerDataSource(name) ? SourceCheck::Usable : SourceCheck::Missing;
}

bool SourceUsable(const std::string& name) {
  std::string path;
  return CheckSource(name, path) == SourceCheck::Usable;
}

// The size test must come first: std::equal reads as many characters from b as a has. The casts
// keep characters above 127 from reaching tolower as negative values.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// One-digit numbers are padded: 3 gives "Browser  3" with two blanks, 12 gives "Browser 12".
// Whoever writes the layout must use the same padding, or the section is not found.
std::string BrowserLayoutSection(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "Browser %2d", number);
  return text;
}

// ---- the Quantel source ----

bool CQuantelDatabase::QueryFiles(CTaviskList& list, const QuantelFilterParms* filter) {
  // A client lives for one query; its pointer frees it on every return path.
  std::unique_ptr<CQuantelFTPFile> client = makeClient ? makeClient() : std::make_unique<CQuantelFTPFile>();
  // When the connection fails, the list keeps its earlier content; it is emptied further down,
  // once the server has been reached.
  if (!client->Connect()) {
    const std::string error = client->LastError();
    if (!error.empty())
      AskUser(error, "Cannot Query Quantel!", MB_OK | MB_ICONWARNING);
    else
      Show("Cannot Query Quantel " + client->ServerName());
    return false;
  }
  // The name becomes known through the connection, which is why LoadQuantelOnce sets the window
  // title after the query.
  m_name = client->ServerName();
  // A negative start means that no page was chosen yet and counts as 0.
  if (m_start < 0) m_start = 0;
  if (filter)
    client->SetFilter(*filter, false);
  else
    client->SetDefaults("");
  list.RemoveAll();
  if (!client->GenerateFileList(m_start, m_pageSize, 0)) {
    const std::string error = client->LastError();
    if (!error.empty())
      AskUser(error, "Cannot Generate Quantel File List!", MB_OK | MB_ICONWARNING);
    else
      Show("Cannot Generate Quantel File List");
    return false;
  }
  // A list of no files is still a success: the loop does nothing and the query returns true.
  const int count = client->FileListSize();
  if (status) status(std::to_string(count) + " Quantel Images Retrieved");
  for (int i = 0; i < count; ++i) {
    auto record = std::make_unique<TaviskRecord>();
    client->FileListInfo(i, &record->texts[1], &record->texts[5]);
    record->state = 1;
    list.Append(std::move(record));
  }
  return true;
}

// The start never falls below 0. With a page size of 50, going back from 50 gives 0 and going back
// again stays at 0; from an unset -1 a step forward gives 50.
int CQuantelDatabase::StepPage(int direction) {
  m_start = std::max(0, std::max(m_start, 0) + direction * m_pageSize);
  return m_start;
}

// ---- the document ----

namespace {
// The documents of the open browser windows, in the order their windows came; under the browser lock.
std::vector<CBrowserDoc*>& OpenDocuments() {
  // Created on first use, so it is ready whatever order static objects start in. The pointers are
  // not owned; the destructor takes its document out through SetFrame(nullptr).
  static std::vector<CBrowserDoc*> documents;
  return documents;
}
}  // namespace

// Removing before adding keeps a document from being listed twice; setting a frame again moves it
// to the end. A null frame just removes it.
void CBrowserDoc::SetFrame(CBrowserFrameLink* frame) {
  CBrowserLock lock;
  std::vector<CBrowserDoc*>& documents = OpenDocuments();
  documents.erase(std::remove(documents.begin(), documents.end(), this), documents.end());
  m_frame = frame;
  if (frame != nullptr) documents.push_back(this);
}

// The document whose window has been open longest, or null when none is open; the open-document
// hooks work on this one.
CBrowserDoc* CBrowserDoc::FirstOpenDocument() {
  CBrowserLock lock;
  const std::vector<CBrowserDoc*>& documents = OpenDocuments();
  return documents.empty() ? nullptr : documents.front();
}

// Source names are compared without case, so "Assets" and "ASSETS" count as the same. The lock is
// held for the whole walk, as windows may come and go.
bool CBrowserDoc::IsDataSourceInUse(const std::string& name) {
  CBrowserLock lock;
  for (const CBrowserDoc* doc : OpenDocuments())
    if (EqualNoCase(doc->GetFontDSN(), name) || EqualNoCase(doc->GetMessageDSN(), name)) return true;
  return false;
}

// Each hook looks for the first open document when it is called, not now, so no document is
// captured and the hooks outlive any window. With no window open they answer with an empty name,
// null or false.
void CBrowserDoc::InstallOpenDocumentHooks() {
  OpenBrowserDocumentHooks hooks;
  hooks.fontSource = [] {
    CBrowserDoc* doc = FirstOpenDocument();
    return doc ? doc->GetFontDSN() : std::string();
  };
  hooks.messageSource = [] {
    CBrowserDoc* doc = FirstOpenDocument();
    return doc ? doc->GetMessageDSN() : std::string();
  };
  hooks.fontDatabaseIfOpen = [](const std::string& dsn) -> CBrowserFontDatabase* {
    CBrowserDoc* doc = FirstOpenDocument();
    return doc ? doc->GetFontDatabaseIfOpen(dsn) : nullptr;
  };
  hooks.refresh = [] {
    CBrowserDoc* doc = FirstOpenDocument();
    if (doc == nullptr) return false;
    doc->OnRefreshDatabase();
    return true;
  };
  SetOpenBrowserDocumentHooks(std::move(hooks));
}

CBrowserDoc::CBrowserDoc(BrowserDocHost host) : m_host(std::move(host)) { taviskCriteria.m_bTaviskSyntax = 1; }

CBrowserDoc::~CBrowserDoc() {
  // Leaves the shared list first, so the hooks cannot find a document that is being taken apart.
  SetFrame(nullptr);
  // The dialog was opened on this document, so it is closed before the criteria are emptied.
  CloseSearchDialog();
  fontCriteria.RemoveAll();
  messageCriteria.RemoveAll();
  pictureCriteria.RemoveAll();
  taviskCriteria.RemoveAll();
  if (m_fontDatabase.IsOpen()) {
    CBrowserLock lock;
    m_fontDatabase.Close();
  }
  quantelFilter.reset();
  morventFonts.RemoveAll();
  quantelImages.RemoveAll();
  taviskClips.RemoveAll();
  taviskStills.RemoveAll();
  pictures.RemoveAll();
  messages.RemoveAll();
  // Held to the end of the body, while the font styles go.
  CBrowserLock lock;
  fontStyles.RemoveAll();
}

// The source is checked before the lock is taken. The bitmap-font database does not count towards
// the result; FixFontStyleGuids asks whether it is open before using it.
bool CBrowserDoc::OpenFontSource(const std::string& name) {
  if (!SourceUsable(name)) return false;
  CBrowserLock lock;
  if (!m_fontDatabase.OpenDSN(name)) return false;
  m_bitmapFontDatabase.OpenDSN(name);
  return true;
}

// A source that fails the check leaves the current message database as it is, because OpenDSN is
// then not called.
bool CBrowserDoc::OpenMessageSource(const std::string& name) {
  return SourceUsable(name) && m_messageDatabase.OpenDSN(name);
}

bool CBrowserDoc::OpenPictureSource(const std::string& name) {
  return SourceUsable(name) && m_pictureDatabase.OpenDSN(name);
}

void CBrowserDoc::OpenDataSourcesFromLayout(const std::string& section, bool& fontOk, bool& messageOk,
                                            bool& pictureOk) {
  if (!ProfileSectionExists(section)) return;
  const std::string missing("\x01");  // no stored text is ever this
  const auto open = [&](const char* name, bool (CBrowserDoc::*opener)(const std::string&), const char* failure,
                        bool& ok) {
    const std::string source = GetProfileString(section, name, missing);
    // An entry missing from the layout leaves its flag as it was, without a message; OnNewDocument
    // then tries the preference.
    if (source == missing) return;
    ok = (this->*opener)(source);
    // A failed source clears the flag as well, so the default promised in the message is the
    // preference that OnNewDocument tries next.
    if (!ok) Show(Format(failure, source));
  };
  open("FontDSN", &CBrowserDoc::OpenFontSource, "Font DSN %s not valid\nAttempting to select default..", fontOk);
  open("MessageDSN", &CBrowserDoc::OpenMessageSource, "Message DSN %s not valid\nAttempting to select default..",
       messageOk);
  open("BitmapDSN", &CBrowserDoc::OpenPictureSource, "Bitmap DSN %s not valid\nAttempting to select default..",
       pictureOk);
}

// Sources come from the saved layout when a window is being restored, then from the preferences
// for whatever is still closed. All three must open, or the window is refused.
bool CBrowserDoc::OnNewDocument() {
  bool fontOk = false, messageOk = false, pictureOk = false;
  // -1 means that no window is being restored; 0 is a valid browser number.
  const int restoring = m_host.restoringBrowserNumber ? m_host.restoringBrowserNumber() : -1;
  if (restoring >= 0) OpenDataSourcesFromLayout(BrowserLayoutSection(restoring), fontOk, messageOk, pictureOk);

  const std::string fontPreference = m_host.fontPreference ? m_host.fontPreference() : kDefaultDataSource;
  const std::string messagePreference = m_host.messagePreference ? m_host.messagePreference() : kDefaultDataSource;
  if (!fontOk) fontOk = OpenFontSource(fontPreference);
  if (!messageOk) messageOk = OpenMessageSource(messagePreference);
  // Pictures are rows of the Messages table: they follow the message preference.
  if (!pictureOk) pictureOk = OpenPictureSource(messagePreference);

  if (fontOk && messageOk && pictureOk) {
    {
      // The block ends the lock before the message and picture loads, which do not need it.
      CBrowserLock lock;
      m_fontDatabase.LoadFontStyles(fontStyles, &fontCriteria, true);
    }
    m_messageDatabase.LoadMessages(messages, &messageCriteria, NotifyWindow(), ascending, false);
    m_pictureDatabase.LoadBitmaps(pictures, &pictureCriteria, true, NotifyWindow());
    // Watching starts after both lists are filled.
    messages.StartWatch();
    pictures.StartWatch();
    return true;
  }

  std::string text = "Cannot create browser window! The following data sources are invalid:\n\n";
  if (!fontOk) text += "Font DSN: " + fontPreference + "\n";
  if (!messageOk) text += "Message DSN: " + messagePreference + "\n";
  text += "\nUse Config/Preferences/Browser to select different data sources";
  // Nothing half-opened stays behind a refused window.
  {
    // The lock is given up again before the message box is shown, so other users of the font
    // database do not wait for the operator.
    CBrowserLock lock;
    m_fontDatabase.Close();
    m_bitmapFontDatabase.Close();
  }
  m_messageDatabase.Close();
  m_pictureDatabase.Close();
  Show(text);
  return false;
}

// Checks the source, opens it, drops the search, reloads and tells the views, in that order; a
// missing or refused source leaves the current list and search untouched.
void CBrowserDoc::SetFontDataSource(const std::string& name, bool ascendingOrder) {
  std::string path;
  const SourceCheck check = CheckSource(name, path);
  if (check == SourceCheck::Missing) {
    AskUser(Format("Cannot find database %s", path), "Error Setting Font DSN", MB_OK | MB_ICONWARNING);
    return;
  }
  if (check == SourceCheck::Refused) return;
  {
    CBrowserLock lock;
    if (m_fontDatabase.OpenDSN(name)) m_bitmapFontDatabase.OpenDSN(name);
  }
  // A search belongs to the source it was made for: emptied before the load, it does not filter
  // the new source's styles.
  fontCriteria.RemoveAll();
  {
    CBrowserLock lock;
    m_fontDatabase.LoadFontStyles(fontStyles, &fontCriteria, ascendingOrder);
  }
  UpdateAllViews(kHintFontStylesLoaded, &fontStyles);
}

// Same steps as SetFontDataSource, without the browser lock, which guards the font side.
void CBrowserDoc::SetMessageDataSource(const std::string& name, bool ascendingOrder) {
  std::string path;
  const SourceCheck check = CheckSource(name, path);
  if (check == SourceCheck::Missing) {
    AskUser(Format("Cannot find database %s", path), "Error Setting Message DSN", MB_OK | MB_ICONWARNING);
    return;
  }
  if (check == SourceCheck::Refused) return;
  m_messageDatabase.OpenDSN(name);
  messageCriteria.RemoveAll();
  m_messageDatabase.LoadMessages(messages, &messageCriteria, NotifyWindow(), ascendingOrder, false);
  UpdateAllViews(kHintMessagesLoaded, &messages);
}

// Changes the picture source alone; the message source stays, although a new window opens both
// from the same preference.
void CBrowserDoc::SetPictureDataSource(const std::string& name, bool ascendingOrder) {
  std::string path;
  const SourceCheck check = CheckSource(name, path);
  if (check == SourceCheck::Missing) {
    AskUser(Format("Cannot find database %s", path), "Error Setting Bitmap DSN", MB_OK | MB_ICONWARNING);
    return;
  }
  if (check == SourceCheck::Refused) return;
  m_pictureDatabase.OpenDSN(name);
  pictureCriteria.RemoveAll();
  m_pictureDatabase.LoadBitmaps(pictures, &pictureCriteria, ascendingOrder, NotifyWindow());
  UpdateAllViews(kHintPicturesLoaded, &pictures);
}

// The name must match exactly, case included. The pointer stays the document's own, so a caller
// must neither delete it nor keep it beyond the document.
CBrowserFontDatabase* CBrowserDoc::GetFontDatabaseIfOpen(const std::string& name) {
  return m_fontDatabase.DataSourceName() == name && m_fontDatabase.IsOpen() ? &m_fontDatabase : nullptr;
}

// Null and repeated views are ignored, so each view is told once per change.
void CBrowserDoc::AddView(CBrowserDocView* view) {
  if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CBrowserDoc::RemoveView(CBrowserDocView* view) { std::erase(m_views, view); }

void CBrowserDoc::UpdateAllViews(int hint, void* object) {
  const std::vector<CBrowserDocView*> views = m_views;  // a view may leave while it is told
  // The second look at m_views skips a view that an earlier one removed during this round, since
  // it may already be gone. A view added during the round is first told at the next change.
  for (CBrowserDocView* view : views)
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) view->OnUpdate(this, hint, object);
}

// A search loads by rank, SortFontStyles by order; both use the current criteria. The lock ends
// before the views are told, so they do not redraw under it.
void CBrowserDoc::SearchFontStyles() {
  {
    CBrowserLock lock;
    m_fontDatabase.LoadFontStylesRanked(fontStyles, &fontCriteria);
  }
  UpdateAllViews(kHintFontStylesLoaded, &fontStyles);
}

void CBrowserDoc::SortFontStyles(bool ascendingOrder) {
  {
    CBrowserLock lock;
    m_fontDatabase.LoadFontStyles(fontStyles, &fontCriteria, ascendingOrder);
  }
  UpdateAllViews(kHintFontStylesLoaded, &fontStyles);
}

void CBrowserDoc::SearchMessages() {
  // The last argument is what sets a search apart from SortMessages, which passes false with the
  // same criteria.
  m_messageDatabase.LoadMessages(messages, &messageCriteria, NotifyWindow(), ascending, true);
  UpdateAllViews(kHintMessagesLoaded, &messages);
}

// The order given applies to this load; the ascending member is not changed here.
void CBrowserDoc::SortMessages(bool ascendingOrder) {
  m_messageDatabase.LoadMessages(messages, &messageCriteria, NotifyWindow(), ascendingOrder, false);
  UpdateAllViews(kHintMessagesLoaded, &messages);
}

void CBrowserDoc::SearchBitmaps() {
  m_pictureDatabase.LoadBitmapsRanked(pictures, &pictureCriteria, NotifyWindow());
  UpdateAllViews(kHintPicturesLoaded, &pictures);
}

// Also serves as a plain reload when the order is unchanged, as in OnRefreshDatabase and after a
// batch of dropped pictures.
void CBrowserDoc::SortBitmaps(bool ascendingOrder) {
  m_pictureDatabase.LoadBitmaps(pictures, &pictureCriteria, ascendingOrder, NotifyWindow());
  UpdateAllViews(kHintPicturesLoaded, &pictures);
}

void CBrowserDoc::RefreshTavisk(bool stills) {
  CTaviskList& list = stills ? taviskStills : taviskClips;
  // Pending is cleared by a successful query alone, so after a failure LoadTaviskOnce asks again.
  // The views are told either way, because a refresh has already emptied the list.
  if (m_host.taviskQuery && m_host.taviskQuery(stills, list, taviskCriteria))
    (stills ? stillsPending : clipsPending) = false;
  UpdateAllViews(kHintServerListLoaded, &list);
}

// May be called whenever the list is shown: it queries until one query has succeeded and then does
// nothing. Unlike RefreshTavisk, it tells the views about success alone.
void CBrowserDoc::LoadTaviskOnce(bool stills) {
  bool& pending = stills ? stillsPending : clipsPending;
  if (!pending) return;
  CTaviskList& list = stills ? taviskStills : taviskClips;
  if (!m_host.taviskQuery || !m_host.taviskQuery(stills, list, taviskCriteria)) return;
  pending = false;
  UpdateAllViews(kHintServerListLoaded, &list);
}

// A failed query leaves quantelPending as it was, so a first load is tried again at the next call.
bool CBrowserDoc::RunQuantelQuery() {
  if (!m_quantel.QueryFiles(quantelImages, quantelFilter.get())) return false;
  quantelPending = false;
  UpdateAllViews(kHintServerListLoaded, &quantelImages);
  return true;
}

void CBrowserDoc::LoadQuantelOnce() {
  if (!quantelPending) return;
  const WaitCursor wait(*this);
  // A filter already set by the search dialog is kept; the default one is made just when there is
  // none.
  if (!quantelFilter) {
    quantelFilter = std::make_unique<QuantelFilterParms>();
    quantelFilter->kind = 2;
    quantelFilter->first = quantelFilter->second = -1;
    quantelFilter->reserved = 0;
    CQuantelFTPFile::InitializeFilter(quantelFilter.get());
  }
  if (RunQuantelQuery()) {
    m_title = "Quantel " + m_quantel.Name();
    if (m_frame) m_frame->SetWindowTitle(m_title);
  }
}

// Moves the start index first and then queries from there. Key 35 queries again from the same
// start; any key not listed returns without a query.
void CBrowserDoc::QuantelPage(int key) {
  switch (key) {
    case 33: m_quantel.StepPage(-1); break;
    case 34: m_quantel.StepPage(1); break;
    case 35: break;
    case 36: m_quantel.SetStartIndex(0); break;
    default: return;
  }
  const WaitCursor wait(*this);
  RunQuantelQuery();
}

// The views get the address of a parameter, valid during this call alone; they must copy the id.
void CBrowserDoc::SelectRecordInViews(int32_t id) { UpdateAllViews(kHintSelectRecord, &id); }

void CBrowserDoc::ClearSelectionInViews() { UpdateAllViews(kHintClearSelection, nullptr); }

void CBrowserDoc::OnRefreshDatabase() {
  if (!m_frame) return;
  const WaitCursor wait(*this);
  switch (m_frame->AssetType()) {
    case kAssetFonts:
      {
        // The lock covers the load alone and is free again before the views are told;
        // FixFontStyleGuids then takes its own.
        CBrowserLock lock;
        m_fontDatabase.LoadFontStyles(fontStyles, &fontCriteria, ascending);
      }
      UpdateAllViews(kHintFontStylesLoaded, &fontStyles);
      FixFontStyleGuids();
      m_frame->SendToActiveView(kCmdLoadFromDatabase);
      break;
    case kAssetMessages: SortMessages(ascending); break;
    case kAssetPictures: SortBitmaps(ascending); break;
    case kAssetTaviskStills:
    case kAssetTaviskClips: {
      const bool stills = m_frame->AssetType() == kAssetTaviskStills;
      (stills ? taviskStills : taviskClips).RemoveAll();
      RefreshTavisk(stills);
      break;
    }
    case kAssetQuantel:
      // A refresh returns to the first page, whichever page was shown.
      m_quantel.SetStartIndex(0);
      RunQuantelQuery();
      break;
    default: break;
  }
}

void CBrowserDoc::OnFileSave() {
  if (m_host.fileSave) m_host.fileSave();
}

void CBrowserDoc::OnFileSaveAs() {
  if (m_host.fileSaveAs) m_host.fileSaveAs();
}

// Case is ignored, and the first style in list order wins. The record stays the list's own.
FontStyleRecord* CBrowserDoc::FindFontStyleByHotKey(const std::string& text) const {
  for (int i = 0; i < fontStyles.GetSize(); ++i)
    if (EqualNoCase(fontStyles.GetAt(i)->hotKey, text)) return fontStyles.GetAt(i);
  return nullptr;
}

FontStyleRecord* CBrowserDoc::FindFontStyle(const std::string& name) const {
  return name.empty() ? nullptr : fontStyles.FindByName(name);
}

FontStyleRecord* CBrowserDoc::FindFontStyleByGuid(const uint8_t* guid) const {
  return guid ? fontStyles.FindByGuid(guid) : nullptr;
}

// Gives styles that share a GUID different ones, then renews the thumbnails of bitmap-font styles.
// The earliest style in the list keeps its GUID: if A, B and C share one, the pass for A gives B
// and C fresh ones and later passes find no match. Changed styles are written to the database at
// once.
void CBrowserDoc::FixFontStyleGuids() {
  CBrowserLock lock;
  for (int i = 0; i < fontStyles.GetSize(); ++i) {
    FontStyleRecord* style = fontStyles.GetAt(i);
    for (int j = i + 1; j < fontStyles.GetSize(); ++j) {
      FontStyleRecord* later = fontStyles.GetAt(j);
      if (std::memcmp(later->effects.m_StyleGuid, style->effects.m_StyleGuid, 16) != 0) continue;
      const GUID fresh = NewGuid();
      std::memcpy(later->effects.m_StyleGuid, &fresh, 16);
      later->lastModified = int64_t(std::time(nullptr));
      m_fontDatabase.UpdateFontStyle(*later);
    }
    // Number 0 marks a style without a stored bitmap font, as MakeFontStyleRecord sets it; such a
    // style keeps its thumbnail.
    if (style->rgbFontNumber == 0 || !m_bitmapFontDatabase.IsOpen()) continue;
    auto* font = new BitmapFontRecord();
    bool loaded = false;
    {
      // Taken while this thread already holds the lock above, so the browser lock has to allow
      // nested use.
      CBrowserLock again;
      loaded = m_bitmapFontDatabase.LoadBitmapFontChars(*font, style->rgbFontNumber);
    }
    // The path is copied out before Release, after which the font record must not be touched.
    // Release runs whether or not the load worked.
    const std::string picture = loaded ? font->PathAndFile(65) : std::string();
    font->Release();
    if (picture.empty()) continue;
    CDib thumbnail;
    const bool made = m_host.makeThumbnail ? m_host.makeThumbnail(&thumbnail, picture) : MakeThumbnail(&thumbnail, picture);
    if (!made) continue;
    // Marks the thumbnail as taken from a picture; MakeFontStyleRecord sets 1 for one drawn from
    // the font.
    style->thumbnailFromFont = 0;
    style->largeThumbnail = std::move(thumbnail);
    m_fontDatabase.UpdateFontStyle(*style);
  }
}

// Expects the list to be empty or already full; a second call then adds nothing.
void CBrowserDoc::InitMorventFontSlots() {
  if (morventFonts.GetSize() == kMorventSlots) return;
  for (int i = 0; i < kMorventSlots; ++i) morventFonts.Append(std::make_unique<TaviskRecord>());
}

void CBrowserDoc::ShowSearchDialog(int kind) {
  // One search dialog at a time: while it is open, a request for any kind just brings it to the
  // front.
  if (m_searchDialogOpen) {
    if (m_host.focusSearchDialog) m_host.focusSearchDialog();
    return;
  }
  switch (kind) {
    case kAssetFonts:
    case kAssetMessages:
    case kAssetPictures:
    case kAssetTaviskStills:
    case kAssetTaviskClips:
      // The flag follows the host's answer, so a dialog that did not open does not block the next
      // request.
      if (m_host.openSearchDialog && m_host.openSearchDialog(*this, kind)) m_searchDialogOpen = true;
      break;
    case kAssetQuantel: {
      // The dialog edits a copy, so cancelling leaves the current filter alone. Accepting takes
      // over four fields and sets first and second back to -1; the query itself is not run here.
      QuantelFilterParms edited = quantelFilter ? *quantelFilter : QuantelFilterParms{};
      if (!m_host.quantelSearch || !m_host.quantelSearch(edited)) break;
      auto filter = std::make_unique<QuantelFilterParms>();
      filter->title = edited.title;
      filter->owner = edited.owner;
      filter->category = edited.category;
      filter->date = edited.date;
      filter->first = filter->second = -1;
      quantelFilter = std::move(filter);
      break;
    }
    default: break;
  }
}

// The flag is cleared even when the host has no callback for closing, so ShowSearchDialog can open
// a dialog again.
void CBrowserDoc::CloseSearchDialog() {
  if (!m_searchDialogOpen) return;
  if (m_host.closeSearchDialog) m_host.closeSearchDialog();
  m_searchDialogOpen = false;
}

// Marks which of the two lists is shown. The title is taken from the frame's asset type, not from
// this argument, so the frame must already report the new kind.
void CBrowserDoc::SetAssetType(int kind) {
  messages.kind = kind == kAssetMessages ? 1 : 0;
  pictures.kind = kind == kAssetPictures ? 1 : 0;
  SetTitle();
}

void CBrowserDoc::SetTitle() {
  if (!m_frame) return;
  switch (m_frame->AssetType()) {
    case kAssetMessages: m_title = GetMessageDSN(); break;
    case kAssetPictures: m_title = GetBitmapDSN(); break;
    case kAssetTaviskStills: m_title = "Tavisk Stills"; break;
    case kAssetTaviskClips: m_title = "Tavisk Clips"; break;
    case kAssetMorvent: m_title = "Morvent"; break;
    case kAssetQuantel: m_title = "Quantel " + m_quantel.Name(); break;
    default: m_title = GetFontDSN(); break;
  }
  m_frame->SetWindowTitle(m_title);
}

// Without a callback the window counts as unlocked and may close.
bool CBrowserDoc::CanCloseFrame() const { return !(m_host.windowLocked && m_host.windowLocked()); }

}  // namespace kesto
