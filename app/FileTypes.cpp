/*
 * Decides from a path, and for some kinds from the first bytes of the file, what a file is, and
 * sends it to the matching callback of the caller. A fixed table of document types feeds the rest:
 * the file dialogs build their filters from it, and the desktop registration writes its MIME types
 * and launcher entry from it. The table is built once on first use and does not change afterwards,
 * so pointers into it can be kept and compared.
 */
#include "app/FileTypes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app/Logger.h"
#include "platform/Paths.h"

namespace kesto {
namespace {

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which a plain char holds for bytes
  // above 127 where it is signed.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part is cut off first, so a dot in a folder name does not count: "/a.reg/movie" has
// no extension, while "clip.old.swf" gives ".swf".
std::string ExtensionOf(const std::string& lowerPath) {
  const std::string name = FileNameOf(lowerPath);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Returns fewer bytes for a shorter file and an empty string for one that cannot be opened, so
// callers simply find no header or mark in it.
std::string ReadHead(const std::string& path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string head(bytes, '\0');
  in.read(head.data(), std::streamsize(bytes));
  head.resize(size_t(in.gcount()));
  return head;
}

constexpr const char* kMirrorStart = "<!--//KestoMirrorFile ";
constexpr const char* kMirrorEnd = "//-->";

}  // namespace

// The first match wins. The tests down to ".saf" look anywhere in the lowered path, so their order
// decides when two parts occur: "news.ply.ccf" is a Playlist. They also accept longer endings, so
// "page.HTML" is Html through ".htm".
FileKind ClassifyFile(const std::string& path) {
  const std::string lower = Lower(path);
  if (Has(lower, ".kst") || Has(lower, ".kym")) return FileKind::SceneMessage;
  if (Has(lower, ".ply") || Has(lower, ".cpl")) return FileKind::Playlist;
  if (Has(lower, ".ccf")) return FileKind::Clip;
  if (Has(lower, ".fbx")) return FileKind::Fbx;
  if (Has(lower, ".kyf")) return FileKind::Keyframe;
  if (Has(lower, ".kqn")) return FileKind::NodeFile;
  if (Has(lower, ".htm")) return FileKind::Html;
  if (Has(lower, ".kmx")) return FileKind::Macro;
  if (Has(lower, ".saf")) return FileKind::SafeTitle;
  // Only the extension names a profile or a Flash movie: "reg" or ".swf" in a folder name is no reason to
  // rewrite the settings or to write a listing beside a file.
  const std::string extension = ExtensionOf(lower);
  if (extension == ".swf") return FileKind::Swf;
  if (extension == ".reg" || extension == ".kpx") return FileKind::UserProfile;
  if (Has(lower, "squeezeback.ini")) return FileKind::Squeezeback;
  return FileKind::None;
}

// Takes the digits at the start of the file name: "0012_title.kst" gives 12 and "title.kst" gives
// -1. Stopping after nine digits keeps the value at 999999999 or less, which fits an int; a tenth
// digit is ignored.
int LeadingFileNumber(const std::string& path) {
  const std::string name = FileNameOf(path);
  size_t digits = 0;
  while (digits < name.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  return digits == 0 ? -1 : std::atoi(name.substr(0, digits).c_str());
}

// Sixteen bytes cover a three-byte UTF-8 mark, the eight header characters and the character after
// them. That last one must be a line end or be absent, so "REGEDIT45" is refused.
bool HasProfileHeader(const std::string& path) {
  std::string head = ReadHead(path, 16);
  if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xEF && static_cast<unsigned char>(head[1]) == 0xBB &&
      static_cast<unsigned char>(head[2]) == 0xBF)
    head.erase(0, 3);
  if (head.rfind("REGEDIT4", 0) != 0) return false;
  return head.size() == 8 || head[8] == '\r' || head[8] == '\n';
}

// Returns the text between the two marks exactly as it stands. Both marks must lie within the
// first 1024 bytes; otherwise the result is empty and OpenFileByType opens the page as ordinary
// HTML.
std::optional<std::string> ReadMirrorPath(const std::string& path) {
  const std::string head = ReadHead(path, 1024);
  const size_t start = head.find(kMirrorStart);
  if (start == std::string::npos) return std::nullopt;
  const size_t from = start + std::char_traits<char>::length(kMirrorStart);
  const size_t end = head.find(kMirrorEnd, from);
  if (end == std::string::npos) return std::nullopt;
  return head.substr(from, end - from);
}

// Adds a separator only where the folder lacks one: with the name "12.kst", both "/msgs" and
// "/msgs/" give "/msgs/12.kst". An empty folder leaves the bare name.
std::string MirroredScenePath(const std::string& stored, const std::string& messagesFolder) {
  const std::string name = Paths::FileName(stored);
  if (messagesFolder.empty()) return name;
  const char last = messagesFolder.back();
  return messagesFolder + (last == '/' || last == '\\' ? "" : "/") + name;
}

// Splits the text at newlines into seven fields. The canvas text starts with a newline, so its
// first field is empty, the fourth is "Kesto Files (*.kst)" and the fifth ".kst". Missing fields
// are filled with empty strings and extra ones are dropped.
DocumentType ParseDocumentType(int resource, const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, '\n')) fields.push_back(field);
  fields.resize(7);
  return DocumentType{resource, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

const std::vector<DocumentType>& DocumentTypes() {
  static const std::vector<DocumentType> types = {
      ParseDocumentType(147, "\nCanvas\nKesto File\nKesto Files (*.kst)\n.kst\nKesto.Document\nKesto Document"),
      ParseDocumentType(149, "\nPlaylist\nPlayList\nPlaylist Files (*.ply)\n.ply\nPlaylist.Document\nPlaylist Document"),
      ParseDocumentType(305, "\nClip Control Panel\n\nClip Control Files (*.ccf)\n.ccf\nClipFile.Document\nVelmar Clip File"),
      ParseDocumentType(
          700, "\nMacro Editor\nKesto Macro File\nKesto Macro Files (*.kmx)\n.kmx\nKestoMacro.Document\nKesto Macro Document"),
      ParseDocumentType(701, "\nHTML Browser\nHTML File\nHTML Files (*.htm)\n.htm\nHTMLBrowser.Document\nHTML Document"),
      ParseDocumentType(130, "\nBrowse\nBrowse\n\n\nBrowser.Document\nBrowse Document"),
  };
  return types;
}

// The pointer stays valid until the program ends, because it points into the static table. An
// unknown number gives null.
const DocumentType* FindDocumentType(int resource) {
  for (const DocumentType& type : DocumentTypes())
    if (type.resource == resource) return &type;
  return nullptr;
}

// The callbacks are optional and are tested before each call; a missing one is skipped or leads to
// the empty result. Kinds that produce a document return it through the document helper, which
// counts a null pointer as not opened.
OpenResult OpenFileByType(const FileOpenServices& s, const std::string& path, bool hold) {
  const bool quiet = s.quiet && s.quiet();
  const OpenResult none;
  // For files that are applied to the current state and have no document to return. The first
  // value is then the quiet setting, not a sign that a document was opened.
  const OpenResult marker{quiet, nullptr};
  auto document = [](void* doc) { return OpenResult{doc != nullptr, doc}; };
  auto sceneDocument = [&] { return s.activeSceneDocument ? s.activeSceneDocument() : nullptr; };
  switch (ClassifyFile(path)) {
    case FileKind::SceneMessage: {
      if (!s.readMessage || !s.readMessage(LeadingFileNumber(path), path, hold)) return none;
      return document(sceneDocument());
    }
    case FileKind::Playlist: {
      if (s.stopPlaylistClosing) s.stopPlaylistClosing();
      if (s.playlistOpen && s.playlistOpen()) return none;  // one playlist at a time
      void* opened = s.openPlaylist ? s.openPlaylist(path) : nullptr;
      if (opened != nullptr && s.setPlaylistOpenFlag) s.setPlaylistOpenFlag(true);
      return document(opened);
    }
    case FileKind::Clip: {
      if (s.openClipInPlace) {
        // An empty optional means the clip was not taken in place, so openClip gets its turn. An
        // optional that holds null means it was taken but has no document, and openClip is not
        // called.
        if (std::optional<void*> inPlace = s.openClipInPlace(path)) return document(*inPlace);
      }
      return document(s.openClip ? s.openClip(path) : nullptr);
    }
    case FileKind::Fbx:
      if (s.importFbx) s.importFbx(path);
      return none;
    case FileKind::Keyframe:
      if (!s.loadKeyframeFile || !s.loadKeyframeFile(path)) return none;
      return marker;
    case FileKind::NodeFile:
      if (!s.importNodeFile || !s.importNodeFile(path)) return none;
      return marker;
    case FileKind::Html: {
      if (std::optional<std::string> mirrored = ReadMirrorPath(path)) {
        // The page names the scene to read; only that name in the messages folder is read, wherever the
        // page says it lies.
        const std::string scene = MirroredScenePath(*mirrored, s.messagesFolder ? s.messagesFolder() : std::string());
        if (s.readMessage) s.readMessage(LeadingFileNumber(scene), scene, hold);
        void* doc = sceneDocument();
        // The title comes from the page, not from the scene it names, so that "Intro.HTM" shows as
        // "intro.htm".
        if (doc != nullptr && s.setSceneTitle) s.setSceneTitle(Lower(FileNameOf(path)));
        return document(doc);
      }
      if (s.openHtml) s.openHtml(path);
      return none;
    }
    case FileKind::Swf:
      if (s.readSwf) s.readSwf(path);
      return none;
    case FileKind::Macro:
      if (!s.runMacroFile || !s.runMacroFile(path)) return none;
      return document(s.macroDocument ? s.macroDocument(path) : nullptr);
    case FileKind::SafeTitle:
      if (s.loadSafeTitle) s.loadSafeTitle(path);
      return marker;
    case FileKind::UserProfile: {
      // An exported profile begins with its header, and the operator says yes before the settings change.
      if (!HasProfileHeader(path)) {
        if (s.refused) s.refused("\"" + path + "\" is not a Kesto user profile: nothing was changed.");
        return none;
      }
      // Comes after the header check, so the operator is not asked about a file that would be
      // refused anyway.
      if (!s.confirmProfileImport || !s.confirmProfileImport(path)) return none;
      if (!s.importUserProfile || !s.importUserProfile(path)) {
        if (s.refused) s.refused("The user profile could not be read: nothing was changed.");
        return none;
      }
      return marker;
    }
    case FileKind::Squeezeback:
      if (s.loadSqueezeback) s.loadSqueezeback(path);
      return marker;
    case FileKind::None: break;
  }
  return none;
}

// With a given type, the list holds that type and the general entries. Otherwise the active type
// comes first, followed by the rest of the table. The default extension is written only when a
// given or active type supplies one.
std::vector<FileFilter> CKestoDocManager::Filters(const DocumentType* only, const DocumentType* active, bool open,
                                                  std::string* defaultExtension) {
  std::vector<FileFilter> filters;
  auto add = [&](const DocumentType& type) {
    if (type.filterName.empty() || type.filterExt.empty()) return;
    filters.push_back({type.filterName, "*" + type.filterExt});
  };
  if (only != nullptr) {
    add(*only);
    if (defaultExtension) *defaultExtension = only->filterExt;
  } else {
    std::set<std::string> names;
    auto addOnce = [&](const DocumentType& type) {
      // The name is inserted last in this test, so a type without a filter does not reserve it.
      // The active type has already entered its name and is therefore skipped in the loop over the
      // table.
      if (type.filterName.empty() || type.filterExt.empty() || !names.insert(type.fileTypeName).second) return;
      add(type);
    };
    if (active != nullptr) {
      addOnce(*active);
      if (defaultExtension) *defaultExtension = active->filterExt;
    }
    for (const DocumentType& type : DocumentTypes()) addOnce(type);
  }
  if (!open) filters.push_back({"Flash Files (*.swf)", "*.swf"});
  filters.push_back({"All Files (*.*)", "*.*"});
  return filters;
}

// The caller's name changes only when the dialog ends with Ok. A cancelled dialog returns false
// silently, while a failed one also reports an error. The name is limited to 259 characters on the
// way in and on the way out.
bool CKestoDocManager::DoPromptFileName(std::string& fileName, const std::string& title, unsigned flags, bool open,
                                        const DocumentType* only, const DocumentType* active) {
  Request request;
  request.title = title;
  request.open = open;
  request.extraFlags = flags;
  request.filters = Filters(only, active, open, &request.defaultExtension);
  if (!m_runner) return false;
  std::string chosen = fileName.substr(0, std::min<size_t>(fileName.size(), 259));
  const DialogOutcome outcome = m_runner(request, chosen);
  if (outcome == DialogOutcome::Failed) {
    if (m_error) m_error(open ? "Cannot open file" : "Cannot save to this file");
    return false;
  }
  if (outcome != DialogOutcome::Ok) return false;
  fileName = chosen.substr(0, std::min<size_t>(chosen.size(), 259));
  return true;
}

// Uses the part of the type id before the first dot: "Playlist.Document" becomes
// "application/x-kesto-playlist". The three ids tested here have fixed names of their own.
std::string MimeTypeOf(const DocumentType& type) {
  std::string name = Lower(type.fileTypeId);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  if (name == "kesto") return "application/x-kesto-document";
  if (name == "kestomacro") return "application/x-kesto-macro";
  if (name == "clipfile") return "application/x-velmar-clip";
  return "application/x-kesto-" + name;
}

std::filesystem::path DesktopDataHome() {
  // A relative or empty value is ignored, and the home folder is used instead.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share";
}

namespace {
bool WriteWhole(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // The temporary file lies in the same folder, so the rename stays on one file system and
  // replaces the target in one step. A reader sees the old text or the new one, not a half-written
  // file.
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Catches a failed write, such as on a full disk, before the old file is replaced.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, file, error);
  return !error;
}

// Types the desktop already knows (".htm") stay the desktop's own; the program only claims its own.
bool OwnType(const DocumentType& type) {
  // Also leaves out the Browse type, whose extension is empty; the canvas, playlist, clip and
  // macro types remain.
  return !type.filterExt.empty() && !type.fileTypeId.empty() && type.filterExt != ".htm";
}
}  // namespace

bool RegisterFileTypes(bool icon, bool keepDde, const std::string& programPath, CLogger* logger,
                       std::filesystem::path dataHome) {
  (void)keepDde;  // no DDE on this system
  auto log = [&](const char* text) {
    if (logger != nullptr && logger->IsOn()) logger->WriteLog(text, "SplashScreen", 1);
  };
  log("Registering Kesto File Types");
  if (dataHome.empty()) dataHome = DesktopDataHome();
  const DocumentType* canvas = FindDocumentType(147);
  if (canvas == nullptr) return false;
  if (icon) log("Registering Kesto Default Icon");

  std::ostringstream mime;
  mime << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  std::string mimeList;
  for (const DocumentType& type : DocumentTypes()) {
    // The same loop fills the MIME package and the list for the launcher, so both name the same
    // types.
    if (!OwnType(type)) continue;
    const std::string name = MimeTypeOf(type);
    mimeList += name + ";";
    mime << "  <mime-type type=\"" << name << "\">\n"
         << "    <comment>" << type.fileTypeName << "</comment>\n";
    // Comparing addresses works because canvas points into the very table this loop walks.
    if (icon && &type == canvas) mime << "    <icon name=\"kesto\"/>\n";
    mime << "    <glob pattern=\"*" << type.filterExt << "\"/>\n";
    // Second extensions that ClassifyFile treats like ".kst" and ".cpl" like ".ply"; the table has
    // room for only one per type.
    if (type.resource == 147) mime << "    <glob pattern=\"*.kym\"/>\n";
    if (type.resource == 149) mime << "    <glob pattern=\"*.cpl\"/>\n";
    mime << "  </mime-type>\n";
  }
  mime << "</mime-info>\n";

  std::ostringstream desktop;
  desktop << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Kesto\n"
          << "Comment=" << canvas->fileTypeName << "\n"
          << "Exec=\"" << programPath << "\" %f\n";
  if (icon) desktop << "Icon=kesto\n";
  desktop << "MimeType=" << mimeList << "\n"
          << "Categories=AudioVideo;Video;\n"
          << "Terminal=false\n";

  bool written = WriteWhole(dataHome / "mime" / "packages" / "kesto-documents.xml", mime.str());
  // The call stands before "&& written" so that the launcher entry is written even when the MIME
  // package failed; the result is true only if both succeeded.
  written = WriteWhole(dataHome / "applications" / "kesto.desktop", desktop.str()) && written;
  return written;
}

}  // namespace kesto
