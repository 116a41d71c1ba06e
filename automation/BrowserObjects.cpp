/*
 * Gives scripts the browser databases as a chain of objects: the list of data sources, one data
 * source, its records of one kind, and a single font, message or image. The asset object reads its
 * list when it is made and hands out record objects that point at the entries, so most record
 * members answer from memory. Bitmap font pictures are instead read from the database at each
 * request. Changes open the data source again for the write, and font style writes hold
 * CBrowserLock around it.
 */
#include "automation/BrowserObjects.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "assets_db/BrowserDatabase.h"
#include "assets_db/BrowserLock.h"
#include "assets_db/DataSources.h"
#include "assets_db/Thumbnails.h"
#include "assets_db/odbc/Catalog.h"
#include "automation/ApplicationWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationShell.h"
#include "automation/FontProxy.h"
#include "automation/ImageProxy.h"
#include "browser/BrowserAssetAdding.h"
#include "browser/BrowserDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/FontFiles.h"
#include "platform/Guid.h"
#include "text2d/DefaultStyle.h"

namespace kesto {
namespace {

Variant NoObject() { return Variant::Dispatch(nullptr); }
Variant Text(const std::string& text) { return Variant(text); }

// A key that says "the index is a record id": an integer 1 or a boolean stored as 1.
bool KeyIsRecordId(const Variant& key) {
  const VARTYPE vt = key.Type();
  return (vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL) && key.IntValue() == 1;
}

// Anything but a string counts as empty, which AddFont takes as an argument that was not given.
std::string TextOrEmpty(const Variant& value) {
  const Variant v = FollowReferences(value).Dereferenced();
  return v.Type() == VT_BSTR ? v.Str() : std::string();
}

// The picture paths of a stored bitmap font, by character code; empty when it cannot be read.
std::vector<std::string> ReadBitmapFont(const std::string& dataSource, int32_t number) {
  std::vector<std::string> pictures;
  CBrowserBitmapFontDatabase db;
  // The font record is reference counted, so it is let go with Release on the failing path too,
  // after its paths have been copied out.
  auto* font = new BitmapFontRecord();
  if (db.OpenDSN(dataSource) && db.LoadBitmapFontChars(*font, number)) {
    // The result is either empty or has exactly 256 entries, so a caller that has tested for empty
    // may index it with any code from 0 to 255.
    pictures.resize(256);
    for (uint32_t code = 0; code < 256; ++code) pictures[code] = font->PathAndFile(code);
  }
  font->Release();
  return pictures;
}

// A thumbnail picture (R, G, B, A bytes) as the image object's bitmap source (B, G, R, A).
ImageBitmap ImageBitmapOf(const CDib& dib) {
  ImageBitmap bitmap;
  // An invalid picture gives an empty bitmap instead of a failure.
  if (!dib.IsValid()) return bitmap;
  bitmap.width = dib.Width();
  bitmap.height = dib.Height();
  // Widened before multiplying, so a large picture does not overflow int; 80 by 60 pixels give
  // 19200 bytes.
  const size_t bytes = size_t(dib.Width()) * size_t(dib.Height()) * 4;
  bitmap.bits.assign(dib.Pixels(), dib.Pixels() + bytes);
  // Swaps the first and third byte of each pixel and leaves the second and the alpha alone: 10,
  // 20, 30, 255 becomes 30, 20, 10, 255.
  for (size_t i = 0; i + 3 < bytes; i += 4) std::swap(bitmap.bits[i], bitmap.bits[i + 2]);
  return bitmap;
}

// Adds a separator only when the folder lacks one; with an empty folder the result is the bare
// file name, relative to the current directory.
std::string PlaceholderPicturePath() {
  std::string folder = GetAutomationShell().ProgramFolder();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + "rgba.bmp";
}

}  // namespace

// Keeps the ODBC data sources whose database path can be found and whose file is a browser
// database, in the order they are listed.
std::vector<std::string> BrowserDataSourceNames() {
  std::vector<std::string> names;
  for (const std::string& name : odbc::DataSourceNames()) {
    std::string path;
    if (GetDSNDatabasePath(name, path) && IsBrowserDatabase(path)) names.push_back(name);
  }
  return names;
}

// ---- the data sources

CBrowsersProxy::CBrowsersProxy() : m_names(BrowserDataSourceNames()) {}

// Counts the names gathered when this object was made; a data source added since then is not among
// them.
Variant CBrowsersProxy::Count(const DispatchArgs&) { return Variant(int32_t(m_names.size())); }

Variant CBrowsersProxy::DataSource(const DispatchArgs& args) {
  const int32_t index = args.I4(0);
  // The negative test comes first because the cast to size_t would turn -1 into a huge number; out
  // of range gives an empty string, not an error.
  if (index < 0 || size_t(index) >= m_names.size()) return Text({});
  return Text(m_names[size_t(index)]);
}

// The name is not checked against the list here, so a script can also name a data source that
// DataSource does not give.
Variant CBrowsersProxy::Browser(const DispatchArgs& args) {
  return Variant::AttachDispatch(new CBrowserProxy(args.Str(0)));
}

const DispatchTable& CBrowsersProxy::Table() const {
  using C = CBrowsersProxy;
  static const DispatchTable table = MemberList<C>()
                                         .Method("Count", {}, VT_I4, &C::Count)
                                         .Method("DataSource", {VT_I4}, VT_BSTR, &C::DataSource)
                                         .Method("Browser", {VT_BSTR}, VT_DISPATCH, &C::Browser)
                                         .Build();
  return table;
}

// ---- one data source

Variant CBrowserProxy::Asset(const DispatchArgs& args) {
  // Kinds match without regard to case, so "images" and "IMAGES" are the same; an unknown kind
  // gives a null object.
  const std::string& kind = args.Str(0);
  BrowserObjectKind which;
  if (strcasecmp(kind.c_str(), "IMAGES") == 0) which = BrowserObjectKind::Images;
  else if (strcasecmp(kind.c_str(), "Messages") == 0) which = BrowserObjectKind::Messages;
  else if (strcasecmp(kind.c_str(), "FONTS") == 0) which = BrowserObjectKind::Fonts;
  else return NoObject();
  return Variant::AttachDispatch(new CBrowserAssetProxy(m_dataSource, which));
}

const DispatchTable& CBrowserProxy::Table() const {
  static const DispatchTable table =
      MemberList<CBrowserProxy>().Method("Asset", {VT_BSTR}, VT_DISPATCH, &CBrowserProxy::Asset).Build();
  return table;
}

// ---- the records of one kind

CBrowserAssetProxy::CBrowserAssetProxy(std::string dataSource, BrowserObjectKind kind)
    : m_dataSource(std::move(dataSource)), m_kind(kind) {
  m_images.SetWatchSwitch(false);
  m_messages.SetWatchSwitch(false);
  ReadList();
}

// Loads only the list of this object's kind. When the data source does not open, nothing is loaded
// and no error is raised, so a new object then counts zero records.
void CBrowserAssetProxy::ReadList() {
  switch (m_kind) {
    case BrowserObjectKind::Images: {
      CBrowserBitmapDatabase db;
      if (db.OpenDSN(m_dataSource)) db.LoadBitmaps(m_images, nullptr, true, 0);
      break;
    }
    case BrowserObjectKind::Messages: {
      CBrowserMessageDatabase db;
      if (db.OpenDSN(m_dataSource)) db.LoadMessages(m_messages, nullptr, 0, true, false);
      break;
    }
    case BrowserObjectKind::Fonts: {
      // Declared before the database, so it is destroyed after it and the lock still holds while
      // the database closes.
      CBrowserLock lock;
      CBrowserFontDatabase db;
      if (db.OpenDSN(m_dataSource)) db.LoadFontStyles(m_fonts, nullptr, true);
      break;
    }
  }
}

int CBrowserAssetProxy::RecordCount() const {
  switch (m_kind) {
    case BrowserObjectKind::Images: return m_images.GetSize();
    case BrowserObjectKind::Messages: return m_messages.GetSize();
    case BrowserObjectKind::Fonts: return m_fonts.GetSize();
  }
  return 0;
}

Variant CBrowserAssetProxy::Count(const DispatchArgs&) { return Variant(int32_t(RecordCount())); }

// The second argument decides how the record is found. Record(7, 1) looks for record id 7,
// Record(0, "News") looks for the title or style name "News" and ignores the index, and Record(0,
// "") takes the first entry of the list. No match gives a null object.
Variant CBrowserAssetProxy::Record(const DispatchArgs& args) {
  const int32_t index = args.I4(0);
  const Variant key = FollowReferences(args[1]).Dereferenced();
  const bool byId = KeyIsRecordId(key);
  const std::string name = key.Type() == VT_BSTR ? key.Str() : std::string();
  // Generic over the three lists: the record type is deduced from GetAt, and the name search is
  // passed in because fonts use FindByName and the others FindByTitle.
  auto pick = [&](auto& list, auto findByName) {
    using Rec = std::remove_pointer_t<decltype(list.GetAt(0))>;
    Rec* found = nullptr;
    if (byId) {
      // Ids need not follow list positions, so the list is searched from the start and the first
      // match wins.
      for (int i = 0; i < list.GetSize() && found == nullptr; ++i)
        if (list.GetAt(i)->id == index) found = list.GetAt(i);
    } else if (!name.empty()) {
      found = findByName(name);
    } else {
      found = list.GetAt(index);
    }
    return found;
  };
  switch (m_kind) {
    case BrowserObjectKind::Images:
      // The record object gets this asset object besides the record, since members that go back to
      // the database need its data source name.
      if (BitmapRecord* r = pick(m_images, [&](const std::string& n) { return m_images.FindByTitle(n); }))
        return Variant::AttachDispatch(new CBrowserImageProxy(this, r));
      break;
    case BrowserObjectKind::Messages:
      if (MessageRecord* r = pick(m_messages, [&](const std::string& n) { return m_messages.FindByTitle(n); }))
        return Variant::AttachDispatch(new CBrowserMessageProxy(this, r));
      break;
    case BrowserObjectKind::Fonts:
      if (FontStyleRecord* r = pick(m_fonts, [&](const std::string& n) { return m_fonts.FindByName(n); }))
        return Variant::AttachDispatch(new CBrowserFontProxy(this, r));
      break;
  }
  return NoObject();
}

// Adds a font style in up to two database steps. The source is a font object whose style is taken
// over, a number or boolean where 1 asks for a bitmap font in the default style, or a list of
// strings that each name a character and its picture. A bitmap font's pictures are stored first,
// because the style record must carry the number they were stored under.
Variant CBrowserAssetProxy::AddFont(const DispatchArgs& args) {
  if (m_kind != BrowserObjectKind::Fonts) return Variant::Bool(false);
  const Variant source = FollowReferences(args[0]).Dereferenced();
  const std::string styleName = TextOrEmpty(args[1]);
  const std::string fontKey = TextOrEmpty(args[2]);
  LOGFONTA font{};
  EFFPAR effects;
  bool bitmapFont = false;
  std::vector<std::string> pictures;
  const VARTYPE vt = source.Type();
  if (vt == VT_DISPATCH) {
    // An object from which no font style can be read ends the call before anything is written.
    if (!FontStyleOfObject(source.DispatchValue(), font, effects)) return Variant::Bool(false);
  } else if (vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL) {
    InitDefaultStyle(font, effects, kDefaultStyleLineLimit);
    bitmapFont = source.IntValue() == 1;
  } else {
    // A result of 0 means the list was read; an empty list is refused, unlike the plain number 1,
    // which may come without pictures.
    if (VariantToStringList(source, pictures, -1) != 0 || pictures.empty()) return Variant::Bool(false);
    InitDefaultStyle(font, effects, kDefaultStyleLineLimit);
    bitmapFont = true;
  }
  FontStyleRecord record;
  {
    // Held only while the record is made from the present list. It is released before the
    // thumbnail and the pictures are dealt with, and taken again for the insert.
    CBrowserLock lock;
    MakeFontStyleRecord(record, font, effects, &m_fonts);
  }
  // Set after MakeFontStyleRecord so that the script's texts win, while empty ones leave what that
  // call put in the record.
  if (!styleName.empty()) record.styleName = styleName;
  if (!fontKey.empty()) record.hotKey = fontKey;
  if (bitmapFont) {
    // Made only now, so that it carries the final style name.
    auto* rgb = new BitmapFontRecord(record.styleName);
    std::string keyPicture;
    for (const std::string& text : pictures) {
      // The first character is the code and the rest the path: "A/pics/a.png" sets the picture of
      // code 65 to "/pics/a.png". Shorter texts hold no path and are skipped.
      if (text.size() < 2) continue;
      // Through unsigned char, so a byte above 127 gives a code from 128 to 255 and not a negative
      // one; byte 0xE9 becomes 233.
      const auto code = static_cast<unsigned char>(text[0]);
      SetRGBKeyPicture(code, text.substr(1), rgb);
      // The picture of 'A' stands for the whole font in the thumbnail; if 'A' is listed twice, the
      // later one is used.
      if (code == 'A') keyPicture = text.substr(1);
    }
    // Without a picture for 'A', as when the source was just the number 1, the placeholder is
    // entered for it, so the font has at least one picture.
    if (keyPicture.empty()) {
      keyPicture = PlaceholderPicturePath();
      SetRGBKeyPicture('A', keyPicture, rgb);
    }
    CDib thumbnail;
    // A thumbnail that cannot be made does not stop the call; the record keeps the one it had.
    if (MakeThumbnail(&thumbnail, keyPicture, 80)) record.largeThumbnail = std::move(thumbnail);
    CBrowserBitmapFontDatabase fonts;
    // FontNumber is read only after the font has been added, and before Release lets the record
    // go.
    const bool stored = fonts.OpenDSN(m_dataSource) && fonts.AddBitmapFont(*rgb);
    record.rgbFontNumber = stored ? rgb->FontNumber() : 0;
    rgb->Release();
    // Stops here so that no style is inserted as a bitmap font without its pictures stored.
    if (!stored) return Variant::Bool(false);
  }
  {
    CBrowserLock lock;
    CBrowserFontDatabase db;
    if (!db.OpenDSN(m_dataSource)) return Variant::Bool(false);
    db.InsertFontStyle(record);
  }
  // Reads the list again, so that Count and Record on this object take in the new style.
  ReadList();
  return Variant::Bool(true);
}

// Passes the request to the application's windows; ReadList is not called, so this object does not
// read its own records again here.
Variant CBrowserAssetProxy::Refresh(const DispatchArgs&) {
  GetApplicationWindows().RefreshBrowserDatabases();
  return {};
}

const DispatchTable& CBrowserAssetProxy::Table() const {
  using C = CBrowserAssetProxy;
  static const DispatchTable table =
      MemberList<C>()
          .Method("Count", {}, VT_I4, &C::Count)
          .Method("Record", {VT_I4, VT_VARIANT}, VT_DISPATCH, &C::Record)
          .Method("AddFont", {VT_VARIANT, VT_VARIANT, VT_VARIANT}, VT_BOOL, &C::AddFont)
          .Method("Refresh", {}, VT_EMPTY, &C::Refresh)
          .Build();
  return table;
}

// ---- one font style

void CBrowserFontProxy::Write() {
  CBrowserLock lock;
  CBrowserFontDatabase db;
  if (db.OpenDSN(Asset().DataSourceName())) db.UpdateFontStyle(*m_record);
}

Variant CBrowserFontProxy::GetStyleName(const DispatchArgs&) { return Text(m_record->styleName); }

void CBrowserFontProxy::SetStyleName(const DispatchArgs&, const Variant& value) {
  m_record->styleName = value.Str();
  // With m_deferSave set, the new name is kept in the record and nothing is written at this point.
  if (!m_deferSave) Write();
}

Variant CBrowserFontProxy::TypeFace(const DispatchArgs&) { return Text(m_record->typeface); }

Variant CBrowserFontProxy::FontFile(const DispatchArgs&) { return Text(MatchFontFile(m_record->font)); }

// Number 0 marks an ordinary font; AddFont fills in another number only after the pictures have
// been stored.
Variant CBrowserFontProxy::IsBitmapFont(const DispatchArgs&) { return Variant::Bool(m_record->rgbFontNumber != 0); }

Variant CBrowserFontProxy::BitmapFont(const DispatchArgs&) {
  if (m_record->rgbFontNumber == 0) return NoObject();
  // A font that cannot be read gives a null object, the same answer as for an ordinary font.
  std::vector<std::string> pictures = ReadBitmapFont(Asset().DataSourceName(), m_record->rgbFontNumber);
  if (pictures.empty()) return NoObject();
  return Variant::AttachDispatch(new CBitmapFontProxy(std::move(pictures)));
}

Variant CBrowserFontProxy::Font(const DispatchArgs&) {
  return Variant::AttachDispatch(new CFontProxy(m_record->font, m_record->effects));
}

Variant CBrowserFontProxy::GetFontKey(const DispatchArgs&) { return Text(m_record->hotKey); }

void CBrowserFontProxy::SetFontKey(const DispatchArgs&, const Variant& value) {
  m_record->hotKey = value.Str();
  if (!m_deferSave) Write();
}

Variant CBrowserFontProxy::Delete(const DispatchArgs&) {
  if (m_record == nullptr) return Variant::Bool(false);
  CBrowserLock lock;
  CBrowserFontDatabase db;
  if (db.OpenDSN(Asset().DataSourceName())) db.RemoveFontStyle(*m_record);
  return Variant::Bool(true);
}

// Reads the whole bitmap font at each call, so going through all 256 codes reads it 256 times;
// BitmapFont reads it once and hands out the paths. An ordinary font or a code outside 0 to 255
// gives an empty string.
Variant CBrowserFontProxy::GetRGBChar(const DispatchArgs& args) {
  const int32_t code = args.I4(0);
  if (m_record->rgbFontNumber == 0 || code < 0 || code > 255) return Text({});
  std::vector<std::string> pictures = ReadBitmapFont(Asset().DataSourceName(), m_record->rgbFontNumber);
  return Text(pictures.empty() ? std::string() : pictures[size_t(code)]);
}

// Writes straight to the database whatever m_deferSave says. GetRGBChar reads afresh and so sees
// the change, but a bitmap font object handed out earlier keeps the paths it was made with.
void CBrowserFontProxy::SetRGBChar(const DispatchArgs& args, const Variant& value) {
  const int32_t code = args.I4(0);
  if (m_record->rgbFontNumber == 0 || code < 0 || code > 255) return;
  CBrowserBitmapFontDatabase db;
  if (db.OpenDSN(Asset().DataSourceName())) db.SetBitmapFontChar(m_record->rgbFontNumber, code, value.Str(), false);
}

const DispatchTable& CBrowserFontProxy::Table() const {
  using C = CBrowserFontProxy;
  static const DispatchTable table =
      MemberList<C>()
          .Property("StyleName", VT_BSTR, &C::GetStyleName, &C::SetStyleName)
          .ReadOnly("TypeFace", VT_BSTR, &C::TypeFace)
          .ReadOnly("FontFile", VT_BSTR, &C::FontFile)
          .ReadOnly("IsBitmapFont", VT_BOOL, &C::IsBitmapFont)
          .ReadOnlyWithArgument("BitmapFont", {VT_I4}, VT_DISPATCH, &C::BitmapFont)
          .ReadOnly("Font", VT_DISPATCH, &C::Font)
          .Property("FontKey", VT_BSTR, &C::GetFontKey, &C::SetFontKey)
          .Method("Delete", {}, VT_BOOL, &C::Delete)
          .PropertyWithArgument("RGBChar", {VT_I4}, VT_BSTR, &C::GetRGBChar, &C::SetRGBChar)
          .Build();
  return table;
}

// ---- one message

Variant CBrowserMessageProxy::RecordID(const DispatchArgs&) { return Variant(m_record->id); }
Variant CBrowserMessageProxy::MessageNumber(const DispatchArgs&) { return Variant(m_record->messageNumber); }
// Made from the pixels stored in the record, so the message's own file is not opened here.
Variant CBrowserMessageProxy::Thumbnail(const DispatchArgs&) {
  return Variant::AttachDispatch(CImageProxy::ForBitmap(ImageBitmapOf(m_record->largeThumbnail)));
}
Variant CBrowserMessageProxy::Author(const DispatchArgs&) { return Text(m_record->author); }
Variant CBrowserMessageProxy::Title(const DispatchArgs&) { return Text(m_record->title); }
Variant CBrowserMessageProxy::Comments(const DispatchArgs&) { return Text(m_record->comments); }
Variant CBrowserMessageProxy::Keywords(const DispatchArgs&) { return Text(m_record->keywords); }
Variant CBrowserMessageProxy::Subject(const DispatchArgs&) { return Text(m_record->subject); }
Variant CBrowserMessageProxy::URL(const DispatchArgs&) { return Text(m_record->pathAndFile); }

const DispatchTable& CBrowserMessageProxy::Table() const {
  using C = CBrowserMessageProxy;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("RecordID", VT_I4, &C::RecordID)
                                         .ReadOnly("MessageNumber", VT_I4, &C::MessageNumber)
                                         .ReadOnly("Thumbnail", VT_DISPATCH, &C::Thumbnail)
                                         .ReadOnly("Author", VT_BSTR, &C::Author)
                                         .ReadOnly("Title", VT_BSTR, &C::Title)
                                         .ReadOnly("Comments", VT_BSTR, &C::Comments)
                                         .ReadOnly("Keywords", VT_BSTR, &C::Keywords)
                                         .ReadOnly("Subject", VT_BSTR, &C::Subject)
                                         .ReadOnly("URL", VT_BSTR, &C::URL)
                                         .Build();
  return table;
}

// ---- one image

Variant CBrowserImageProxy::RecordID(const DispatchArgs&) { return Variant(m_record->id); }
// Goes by the image's own file, unlike the message thumbnail, which comes from the stored pixels.
Variant CBrowserImageProxy::Thumbnail(const DispatchArgs&) {
  return Variant::AttachDispatch(CImageProxy::ForFile(m_record->pathAndFile));
}
Variant CBrowserImageProxy::Author(const DispatchArgs&) { return Text(m_record->author); }
Variant CBrowserImageProxy::Title(const DispatchArgs&) { return Text(m_record->title); }
Variant CBrowserImageProxy::Comments(const DispatchArgs&) { return Text(m_record->comments); }
Variant CBrowserImageProxy::KeyWords(const DispatchArgs&) { return Text(m_record->keywords); }
Variant CBrowserImageProxy::Subject(const DispatchArgs&) { return Text(m_record->subject); }
Variant CBrowserImageProxy::URL(const DispatchArgs&) { return Text(m_record->pathAndFile); }

const DispatchTable& CBrowserImageProxy::Table() const {
  using C = CBrowserImageProxy;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("RecordID", VT_I4, &C::RecordID)
                                         .ReadOnly("Thumbnail", VT_DISPATCH, &C::Thumbnail)
                                         .ReadOnly("Author", VT_BSTR, &C::Author)
                                         .ReadOnly("Title", VT_BSTR, &C::Title)
                                         .ReadOnly("Comments", VT_BSTR, &C::Comments)
                                         .ReadOnly("KeyWords", VT_BSTR, &C::KeyWords)
                                         .ReadOnly("Subject", VT_BSTR, &C::Subject)
                                         .ReadOnly("URL", VT_BSTR, &C::URL)
                                         .Build();
  return table;
}

// ---- a bitmap font

CBitmapFontProxy::CBitmapFontProxy(std::vector<std::string> pictures) : m_pictures(std::move(pictures)) {
  // Counts only codes that have a picture, as the list has an entry for each code, most of them
  // possibly empty.
  for (const std::string& path : m_pictures) m_count += path.empty() ? 0 : 1;
}

Variant CBitmapFontProxy::RecordCount(const DispatchArgs&) { return Variant(m_count); }

// Counts through the codes that have a picture, not the codes themselves. With pictures for codes
// 65 and 67 only, 0 gives the path of 65, 1 that of 67, and 2 an empty string, in step with a
// RecordCount of 2.
Variant CBitmapFontProxy::PathAndFile(const DispatchArgs& args) {
  int32_t n = args.I4(0);
  if (n < 0) return Text({});
  for (const std::string& path : m_pictures) {
    if (path.empty()) continue;
    // Compares before it counts down, so 0 stops at the first path that is not empty.
    if (n-- == 0) return Text(path);
  }
  return Text({});
}

const DispatchTable& CBitmapFontProxy::Table() const {
  using C = CBitmapFontProxy;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("RecordCount", VT_I4, &C::RecordCount)
                                         .ReadOnlyWithArgument("PathAndFile", {VT_I4}, VT_BSTR, &C::PathAndFile)
                                         .Build();
  return table;
}

}  // namespace kesto
