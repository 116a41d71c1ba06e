// The browser document's RGB bitmap fonts: creating one, filling it from a folder of pictures, adding,
// changing and deleting single characters, and readying an RGB style for use. The characters live in the
// bitmap-font table of the font database; every use of it holds the browser lock.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "assets_db/BrowserLock.h"
#include "assets_db/Thumbnails.h"
#include "assets_db/odbc/Odbc.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserShell.h"
#include "browser/RgbFontDialogs.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Guid.h"
#include "platform/Prompt.h"
#include "text2d/DefaultStyle.h"

namespace kesto {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPictureExtensions =
    ".BMP.301.CAL.CLP.DCX.EPS.GIF.ICA.ICO.IFF.IMT.JPG.MOD.PCT.PCX.PNG.PSD.NCR.RAS.SGI.TGA.TIF.XBM.XPM.XWD.RGB.VPB";
constexpr size_t kMaxPicturePath = 259;
constexpr int kDefaultRgbHeight = 50;

std::string ProgramFolderOfApp() {
  std::string folder = GetBrowserShell().ProgramFolder();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// A table write of the RGB font operations: false when it failed (shown to the operator).
template <class Write>
bool TableWrite(Write&& write) {
  try {
    return write();
  } catch (const odbc::OdbcError& error) {
    AskUser(error.what(), "Kesto", MB_OK | MB_ICONERROR);
  } catch (const std::exception&) {
    AskUser("An unknown error occurred changing the RGB font in the database.", "Kesto", MB_OK | MB_ICONWARNING);
  }
  return false;
}

// The character code a picture file of the folder import stands for, -1 when the file is none: the
// last four characters of its path (upper-cased) must be a picture extension and its name without
// extension a decimal number below 256.
int ImportedCode(const fs::path& file) {
  const std::string path = file.string();
  if (path.size() < 4) return -1;
  std::string last4 = path.substr(path.size() - 4);
  for (char& c : last4) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (last4[0] != '.' || std::strstr(kPictureExtensions, last4.c_str()) == nullptr) return -1;
  const std::string stem = file.filename().string().substr(0, file.filename().string().size() - 4);
  if (stem.empty() || stem.size() > 9) return -1;
  unsigned value = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + unsigned(c - '0');
  }
  return value < 256 ? int(value) : -1;
}

}  // namespace

void SetRGBKeyPicture(int code, const std::string& path, BitmapFontRecord* font) {
  if (font == nullptr) return;
  font->SetMapping(uint32_t(code) & 0xFF, path.substr(0, kMaxPicturePath));
}

void AssignPlaceholderPicture(FontStyleRecord* style, BitmapFontRecord* font) {
  const std::string placeholder = ProgramFolderOfApp() + "rgba.bmp";
  SetRGBKeyPicture('A', placeholder, font);
  if (style != nullptr) MakeThumbnail(&style->largeThumbnail, placeholder);
}

std::string CBrowserDoc::PlaceholderPicture() const {
  std::string folder = m_host.programFolder ? m_host.programFolder() : ProgramFolderOfApp();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + "rgba.bmp";
}

bool CBrowserDoc::MakeStyleThumbnail(FontStyleRecord& style, const std::string& path) const {
  CDib thumbnail;
  const bool made = m_host.makeThumbnail ? m_host.makeThumbnail(&thumbnail, path) : MakeThumbnail(&thumbnail, path);
  style.largeThumbnail = made ? std::move(thumbnail) : CDib();
  return made;
}

void CBrowserDoc::ReloadActiveView() {
  if (m_frame != nullptr) m_frame->SendToActiveView(kCmdLoadFromDatabase);
}

void CBrowserDoc::CreateRGBFont() {
  CCreateRGBFontDialog dialog;
  if (!RunCreateRGBFontDialog(dialog)) return;
  FontStyleRecord style;
  std::memset(style.textureBlock, 0, sizeof style.textureBlock);
  style.thumbnailFromFont = 1;
  BitmapFontRecord* font = new BitmapFontRecord;
  const std::string placeholder = PlaceholderPicture();
  SetRGBKeyPicture('A', placeholder, font);
  MakeStyleThumbnail(style, placeholder);
  bool stored;
  {
    CBrowserLock lock;
    stored = StoreRgbFont(style, *font,
                          "An unknown error occurred adding an RGB character to the database.\n"
                          "Refresh the browser to ensure an entry was created");
  }
  font->Release();
  // A style without its font would point at a number the table does not have.
  if (!stored) return;
  InitDefaultStyle(style.font, style.effects, kDefaultStyleLineLimit);
  style.styleName = dialog.name;
  style.hotKey = dialog.hotKey;
  const GUID guid = NewGuid();
  std::memcpy(style.effects.m_StyleGuid, &guid, sizeof style.effects.m_StyleGuid);
  AddFontStyle(&style, false, nullptr);
}

void CBrowserDoc::ImportRGBFontFolder(FontStyleRecord* style) {
  if (style == nullptr || style->rgbFontNumber == 0) return;
  BitmapFontRecord* font = new BitmapFontRecord;
  LoadBitmapFont(font, style->rgbFontNumber);
  std::string folder;
  std::error_code ec;
  if (!PickRgbFontFolder("Select path to RGB font files", folder) || folder.empty() || !fs::is_directory(folder, ec)) {
    font->Release();
    return;
  }
  // The import replaces every character.
  font->ClearCharMap();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Only plain files of the folder itself: a link could lead out of it.
    const fs::file_status status = it->symlink_status(ec);
    if (ec || !fs::is_regular_file(status)) continue;
    const int code = ImportedCode(it->path());
    if (code < 0) continue;
    SetRGBKeyPicture(code, it->path().string(), font);
    if (code == 'A') {
      style->thumbnailFromFont = 0;
      MakeStyleThumbnail(*style, it->path().string());
    }
  }
  style->effects.SetBitmapFontPointer(font);
  // Stores the filled font under a new number and gives the style that number (the list is reloaded).
  SaveFontStyle(style);
  font->Release();
  ReloadActiveView();
}

void CBrowserDoc::AddRGBCharacter(void* /*parent*/, int fontNumber) {
  CAddModifyRGBCharDialog dialog;
  if (!RunAddModifyRGBCharDialog(dialog)) return;
  SetRGBCharacter(char(dialog.code), dialog.path, fontNumber, true);
}

bool CBrowserDoc::SetRGBCharacter(char code, const std::string& path, int fontNumber, bool ask) {
  bool changed;
  {
    CBrowserLock lock;
    changed = TableWrite([&] { return m_bitmapFontDatabase.SetBitmapFontChar(fontNumber, code, path, ask); });
  }
  if (!changed) return false;
  if (code == 'A') {
    for (int i = 0; i < fontStyles.GetSize(); ++i) {
      FontStyleRecord* style = fontStyles.GetAt(i);
      if (style == nullptr || style->rgbFontNumber != fontNumber) continue;
      style->thumbnailFromFont = 0;
      MakeStyleThumbnail(*style, path);
      SaveFontStyle(style);
      break;
    }
  }
  ReloadActiveView();
  return true;
}

void CBrowserDoc::DeleteRGBCharacter(char code, int fontNumber) {
  {
    CBrowserLock lock;
    TableWrite([&] { return m_bitmapFontDatabase.DeleteBitmapFontChar(fontNumber, code); });
  }
  ReloadActiveView();
}

bool CBrowserDoc::LoadBitmapFont(BitmapFontRecord* target, int fontNumber) {
  if (target == nullptr) return false;
  CBrowserLock lock;
  if (!m_bitmapFontDatabase.IsOpen()) return false;
  return TableWrite([&] { return m_bitmapFontDatabase.LoadBitmapFontChars(*target, fontNumber); });
}

void CBrowserDoc::PrepareRGBFontStyle(BitmapFontRecord* target, FontStyleRecord* style) {
  if (target == nullptr || style == nullptr || style->rgbFontNumber == 0) return;
  LoadBitmapFont(target, style->rgbFontNumber);
  target->SetFaceName(style->styleName);
  std::memset(style->font.lfFaceName, 0, LF_FACESIZE);
  std::strncpy(style->font.lfFaceName, style->styleName.c_str(), LF_FACESIZE - 1);
  // The cell of an RGB font is the style's font size: the 'A' picture's size, whole pixels upward.
  LOGFONTA& size = style->font;
  const std::string reference = target->PathAndFile('A');
  if (!reference.empty()) {
    double width = 0, height = 0;
    bool known;
    if (m_host.pictureSize) {
      known = m_host.pictureSize(reference, width, height);
    } else {
      const SIZE read = CDib::DibSize(reference, SIZE{-1, -1});
      width = read.cx;
      height = read.cy;
      known = read.cx >= 0 && read.cy >= 0;
    }
    if (known) {
      const LONG w = LONG(std::ceil(width)), h = LONG(std::ceil(height));
      if (w != size.lfWidth || h != size.lfHeight) {
        size.lfWidth = w;
        size.lfHeight = h;
      }
    }
  }
  if (size.lfHeight == 0) size.lfHeight = kDefaultRgbHeight;
  target->m_mapSize = uint32_t(std::abs(size.lfHeight));
}

}  // namespace kesto
