#pragma once
// What a file is by its name, and who reads it: scene messages go to the main frame's read by number,
// playlists and clip files to their documents, key-frame, node, safe-title and profile files to their
// readers. The document manager's file prompts carry the document types' filters, and the types are
// registered with the desktop (a .desktop entry and a shared-mime-info package).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

class CLogger;

enum class FileKind {
  None,
  SceneMessage,  // ".kst" or ".kym"
  Playlist,      // ".ply" or ".cpl"
  Clip,          // ".ccf"
  Fbx,
  Keyframe,  // ".kyf"
  NodeFile,  // ".kqn"
  Html,      // ".htm"
  Swf,
  Macro,        // ".kmx"
  SafeTitle,    // ".saf"
  UserProfile,  // ".reg" or ".kpx" as the file's extension
  Squeezeback,  // "squeezeback.ini"
};

// The rules in their order over the lower-cased path. A user profile is recognised by its extension
// only: a text file in a folder whose name holds "reg" is no profile.
FileKind ClassifyFile(const std::string& path);

// The integer at the start of a file's name (after the last separator, either kind); -1 without one.
int LeadingFileNumber(const std::string& path);

// Whether the file begins with the "REGEDIT4" header of an exported profile.
bool HasProfileHeader(const std::string& path);

// The path of a mirror file: an ".htm" whose first 1024 bytes hold "<!--//KestoMirrorFile <path>//-->".
std::optional<std::string> ReadMirrorPath(const std::string& path);
// The scene a mirror page names: its file name in the messages folder.
std::string MirroredScenePath(const std::string& stored, const std::string& messagesFolder);

// One document template's type string, split into the class library's seven fields.
struct DocumentType {
  int resource = 0;
  std::string windowTitle, docName, fileNewName, filterName, filterExt, fileTypeId, fileTypeName;
};
DocumentType ParseDocumentType(int resource, const std::string& text);
// The program's document types in template order: 147 canvas, 149 playlist, 305 clip control,
// 700 macro editor, 701 HTML browser, 130 browser.
const std::vector<DocumentType>& DocumentTypes();
const DocumentType* FindDocumentType(int resource);

struct FileFilter {
  std::string name;     // "Kesto Files (*.kst)"
  std::string pattern;  // "*.kst"
  bool operator==(const FileFilter&) const = default;
};

// The opened document, a marker for files that open no document, or none.
struct OpenResult {
  bool opened = false;
  void* document = nullptr;
  explicit operator bool() const { return opened; }
};

// The readers the rules hand files to. A missing one answers as a program without that part (nothing
// opens).
struct FileOpenServices {
  // Start-up processes its shell command, a macro runs, or automation drives the frame.
  std::function<bool()> quiet;
  // Message 1125 with the number and path; `hold` switches the frame's warnings off for the send.
  // Non-zero result: read.
  std::function<bool(int number, const std::string& path, bool hold)> readMessage;
  std::function<void*()> activeSceneDocument;
  std::function<void()> stopPlaylistClosing;
  std::function<bool()> playlistOpen;
  std::function<void*(const std::string& path)> openPlaylist;
  std::function<void(bool open)> setPlaylistOpenFlag;
  // The first open clip document opens the file in place (none when there is no clip document).
  std::function<std::optional<void*>(const std::string& path)> openClipInPlace;
  std::function<void*(const std::string& path)> openClip;
  std::function<void(const std::string& path)> importFbx;
  std::function<bool(const std::string& path)> loadKeyframeFile;
  std::function<bool(const std::string& path)> importNodeFile;
  std::function<void(const std::string& title)> setSceneTitle;
  std::function<void(const std::string& path)> openHtml;
  // The messages folder, which a mirror page's scene path must lie in.
  std::function<std::string()> messagesFolder;
  std::function<void(const std::string& path)> readSwf;
  // The macro run's result: false when it cannot run (another macro runs).
  std::function<bool(const std::string& path)> runMacroFile;
  std::function<void*(const std::string& path)> macroDocument;
  std::function<void(const std::string& path)> loadSafeTitle;
  // The operator confirms a profile import; the import itself keeps to the program's root.
  std::function<bool(const std::string& path)> confirmProfileImport;
  std::function<bool(const std::string& path)> importUserProfile;
  std::function<void(const std::string& path)> loadSqueezeback;
  std::function<void(const std::string& text)> refused;  // a profile refused, with the reason
};

OpenResult OpenFileByType(const FileOpenServices& services, const std::string& path, bool hold);

// What a file dialog ended with.
enum class DialogOutcome { Ok, Cancel, Failed };

// The prompts of the class library's Open and Save As.
class CKestoDocManager {
public:
  struct Request {
    std::string title;
    std::vector<FileFilter> filters;
    std::string defaultExtension;
    bool open = true;
    unsigned extraFlags = 0;
  };
  // Runs the dialog: the chosen name into `fileName`.
  using Runner = std::function<DialogOutcome(const Request& request, std::string& fileName)>;

  void SetRunner(Runner runner) { m_runner = std::move(runner); }
  void SetErrorBox(std::function<void(const std::string& text)> box) { m_error = std::move(box); }
  // The filters: only that template's with one (its extension the default), else every template's,
  // each file type name once, the active document's first; Save As adds the Flash filter; all files last.
  static std::vector<FileFilter> Filters(const DocumentType* only, const DocumentType* active, bool open,
                                         std::string* defaultExtension);
  // The file name holds at most 260 characters.
  bool DoPromptFileName(std::string& fileName, const std::string& title, unsigned flags, bool open,
                        const DocumentType* only, const DocumentType* active = nullptr);

private:
  Runner m_runner;
  std::function<void(const std::string&)> m_error;
};

// The desktop registration: "<data>/applications/kesto.desktop" and the mime package
// "<data>/mime/packages/kesto-documents.xml" for the document types with an extension of their own;
// the icon entries only when asked. `dataHome` empty: $XDG_DATA_HOME, else ~/.local/share. Linux has no
// DDE: `keepDde` changes nothing. False when a file could not be written.
bool RegisterFileTypes(bool icon, bool keepDde, const std::string& programPath, CLogger* logger,
                       std::filesystem::path dataHome = {});
std::filesystem::path DesktopDataHome();
// The mime type name of a document type ("application/x-kesto-document" for "Kesto.Document").
std::string MimeTypeOf(const DocumentType& type);

}  // namespace kesto
