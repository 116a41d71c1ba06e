// Files opened by their type, the document manager's filters and the desktop registration.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/FileTypes.h"
#include "app/KestoApp.h"
#include "app/tests/TestSupport.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Checks how a file's name and content decide which reader gets it, how the open and save prompts
// choose their filters, and what registration writes to disk. The opening tests hand over
// callbacks that log into one list, so both the chosen reader and the order of calls can be
// compared. Files whose content matters are written to the fixture's folder first; the other paths
// serve only as names. The prompt test puts lambdas in place of the dialog and the error box, and
// the last test runs a whole start-up with a fake shell.
std::string ReadAll(const std::filesystem::path& file) {
  // Binary mode keeps the file's bytes as they are. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Readers that record what reached them.
struct Readers {
  std::vector<std::string> calls;
  bool quiet = false;
  bool playlistIsOpen = false;
  bool confirm = true;
  // Only the addresses of these two matter: the callbacks return them as non-null documents.
  int sceneDoc = 0;
  int playlistDoc = 0;

  // The callbacks hold this object by pointer and read its flags when called, so it must outlive
  // the result, and a flag changed later still counts. Callbacks not set here, such as
  // setSceneTitle, are left to the test.
  FileOpenServices Services() {
    FileOpenServices s;
    s.quiet = [this] { return quiet; };
    s.readMessage = [this](int number, const std::string&, bool hold) {
      // The path is not recorded, only the number taken from it and the hold flag, as in "read 31
      // held".
      calls.push_back("read " + std::to_string(number) + (hold ? " held" : ""));
      return true;
    };
    s.activeSceneDocument = [this] { return static_cast<void*>(&sceneDoc); };
    s.stopPlaylistClosing = [this] { calls.push_back("stop playlist"); };
    s.playlistOpen = [this] { return playlistIsOpen; };
    s.openPlaylist = [this](const std::string&) {
      calls.push_back("open playlist");
      return static_cast<void*>(&playlistDoc);
    };
    s.setPlaylistOpenFlag = [this](bool) { calls.push_back("playlist flag"); };
    s.loadKeyframeFile = [this](const std::string&) {
      calls.push_back("keyframes");
      return true;
    };
    s.confirmProfileImport = [this](const std::string&) {
      calls.push_back("confirm");
      return confirm;
    };
    s.importUserProfile = [this](const std::string&) {
      calls.push_back("import profile");
      return true;
    };
    s.refused = [this](const std::string&) { calls.push_back("refused"); };
    s.loadSqueezeback = [this](const std::string&) { calls.push_back("squeezeback"); };
    return s;
  }
};

class ShellDocumentsTest : public ::testing::Test {
protected:
  std::string Make(const std::string& relative, const std::string& content) {
    const std::filesystem::path file = m_folder.Path() / relative;
    // An output stream does not create missing folders.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }
  testing::ConfigFolder m_folder;
  Readers m_readers;
};

TEST_F(ShellDocumentsTest, FilesAreClassifiedByTheirNames) {
  struct Case {
    const char* path;
    FileKind kind;
  } cases[] = {
      {"/m/00001234.kst", FileKind::SceneMessage},
      {"C:\\Messages\\77.KYM", FileKind::SceneMessage},
      {"/p/show.cpl", FileKind::Playlist},
      {"/p/show.ply", FileKind::Playlist},
      {"/c/clips.ccf", FileKind::Clip},
      {"/k/move.kyf", FileKind::Keyframe},
      {"/n/node.kqn", FileKind::NodeFile},
      {"/t/area.saf", FileKind::SafeTitle},
      {"/u/operator.reg", FileKind::UserProfile},
      {"/u/operator.KPX", FileKind::UserProfile},
      {"/settings/registry/notes.txt", FileKind::None},
      {"/regular/readme.txt", FileKind::None},
      {"/b/Squeezeback.ini", FileKind::Squeezeback},
      {"/x/picture.png", FileKind::None},
      {"/f/intro.SWF", FileKind::Swf},
      {"/f/intro.swf.txt", FileKind::None},
      {"/movies.swf/notes.txt", FileKind::None},
  };
  // The last extension decides, in either case: KYM and SWF count, while intro.swf.txt does not. A
  // folder called movies.swf or registry has no say.
  for (const Case& c : cases) EXPECT_EQ(ClassifyFile(c.path), c.kind) << c.path;
  // Both kinds of slash are understood and leading zeros fall away. A name that does not begin
  // with digits gives -1.
  EXPECT_EQ(LeadingFileNumber("C:\\Messages\\00001234.kst"), 1234);
  EXPECT_EQ(LeadingFileNumber("/m/news.kst"), -1);
}

TEST_F(ShellDocumentsTest, OpenFileByTypeHandsEachFileToItsReader) {
  struct Case {
    std::string path;
    bool quiet;
    bool playlistOpen;
    bool opened;
    std::vector<std::string> calls;
  };
  const std::string profile = Make("profiles/operator.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto]\r\n");
  // Right content under a .txt name reaches no reader, though its folder name contains reg. The
  // next file is the reverse, a .reg name without the REGEDIT4 line, and is refused.
  const std::string notProfile = Make("registry/notes.txt", "REGEDIT4\r\n");
  const std::string fakeProfile = Make("profiles/other.reg", "just a text file\n");
  const Case cases[] = {
      {"/m/00001234.kst", false, false, true, {"read 1234"}},
      {"/m/42.kym", false, false, true, {"read 42"}},
      {"/p/show.cpl", false, false, true, {"stop playlist", "open playlist", "playlist flag"}},
      // A second playlist is refused while one is open.
      {"/p/show.cpl", false, true, false, {"stop playlist"}},
      // At start-up a key-frame file answers a marker, so start-up goes on.
      {"/k/move.kyf", true, false, true, {"keyframes"}},
      {"/k/move.kyf", false, false, false, {"keyframes"}},
      {profile, true, false, true, {"confirm", "import profile"}},
      {fakeProfile, true, false, false, {"refused"}},
      {notProfile, true, false, false, {}},
      {"/b/squeezeback.ini", true, false, true, {"squeezeback"}},
      {"/x/picture.png", true, false, false, {}},
  };
  for (const Case& c : cases) {
    m_readers.calls.clear();
    m_readers.quiet = c.quiet;
    // With this set, the playlist row still logs "stop playlist" but not "open playlist": the stop
    // comes before the check.
    m_readers.playlistIsOpen = c.playlistOpen;
    const OpenResult result = OpenFileByType(m_readers.Services(), c.path, false);
    EXPECT_EQ(bool(result), c.opened) << c.path;
    EXPECT_EQ(m_readers.calls, c.calls) << c.path;
  }
}

TEST_F(ShellDocumentsTest, AProfileIsImportedOnlyWhenTheOperatorConfirms) {
  const std::string profile = Make("operator.kpx", "REGEDIT4\n\n");
  m_readers.confirm = false;
  m_readers.quiet = true;
  EXPECT_FALSE(OpenFileByType(m_readers.Services(), profile, false));
  // The confirm entry also shows that plain line feeds after REGEDIT4 are accepted, as carriage
  // returns were above.
  EXPECT_EQ(m_readers.calls, std::vector<std::string>{"confirm"});
}

TEST_F(ShellDocumentsTest, AMirrorFileReadsTheMessageItNames) {
  const std::string mirror =
      Make("web/Page.HTM", "<html><!--//KestoMirrorFile C:\\Messages\\00000031.kst//--><body></body></html>");
  std::string title;
  FileOpenServices s = m_readers.Services();
  s.setSceneTitle = [&](const std::string& t) { title = t; };
  // The last argument, true, reaches the reader as the hold flag; the files opened above passed
  // false and logged no "held".
  const OpenResult result = OpenFileByType(s, mirror, true);
  EXPECT_TRUE(result);
  EXPECT_EQ(m_readers.calls, std::vector<std::string>{"read 31 held"});
  EXPECT_EQ(title, "page.htm");
  // Wherever the page says the scene lies, only that name in the messages folder is read.
  EXPECT_EQ(MirroredScenePath("C:\\Messages\\00000031.kst", "/srv/kesto/Messages"), "/srv/kesto/Messages/00000031.kst");
  // Relative steps are dropped too, and a closing slash on the folder is not doubled.
  EXPECT_EQ(MirroredScenePath("../../etc/00000031.kst", "/srv/kesto/Messages/"), "/srv/kesto/Messages/00000031.kst");
}

TEST_F(ShellDocumentsTest, PromptFiltersFollowTheTemplatesAndTheDialogKind) {
  std::string extension;
  const DocumentType* canvas = FindDocumentType(147);
  const DocumentType* playlist = FindDocumentType(149);
  std::vector<FileFilter> open = CKestoDocManager::Filters(nullptr, playlist, true, &extension);
  EXPECT_EQ(extension, ".ply");
  ASSERT_GE(open.size(), 3u);
  EXPECT_EQ(open.front().name, "Playlist Files (*.ply)");
  EXPECT_EQ(open.back(), (FileFilter{"All Files (*.*)", "*.*"}));
  // Flash files are left out when opening but offered when saving, as the list below shows.
  for (const FileFilter& f : open) EXPECT_NE(f.pattern, "*.swf");
  int playlists = 0;
  for (const FileFilter& f : open) playlists += f.pattern == "*.ply" ? 1 : 0;
  // The playlist filter stands in front and must not be listed a second time.
  EXPECT_EQ(playlists, 1);

  std::vector<FileFilter> save = CKestoDocManager::Filters(canvas, nullptr, false, &extension);
  EXPECT_EQ(extension, ".kst");
  EXPECT_EQ(save, (std::vector<FileFilter>{{"Kesto Files (*.kst)", "*.kst"},
                                           {"Flash Files (*.swf)", "*.swf"},
                                           {"All Files (*.*)", "*.*"}}));
}

TEST_F(ShellDocumentsTest, AFailedDialogSaysWhichKindFailed) {
  CKestoDocManager manager;
  std::vector<std::string> boxes;
  manager.SetErrorBox([&](const std::string& text) { boxes.push_back(text); });
  DialogOutcome outcome = DialogOutcome::Failed;
  // Takes the dialog's place. It reads outcome by reference, so each call below can end
  // differently, and it writes a name whatever the outcome.
  manager.SetRunner([&](const CKestoDocManager::Request&, std::string& name) {
    name = "/m/00000001.kst";
    return outcome;
  });
  std::string name;
  // The fourth argument is true for opening and false for saving, and picks the text of the error
  // box.
  EXPECT_FALSE(manager.DoPromptFileName(name, "Open", 0, true, nullptr));
  EXPECT_FALSE(manager.DoPromptFileName(name, "Save As", 0, false, nullptr));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot open file", "Cannot save to this file"}));
  outcome = DialogOutcome::Cancel;
  EXPECT_FALSE(manager.DoPromptFileName(name, "Open", 0, true, nullptr));
  // Still the two boxes from before: cancelling is not an error.
  EXPECT_EQ(boxes.size(), 2u);
  outcome = DialogOutcome::Ok;
  EXPECT_TRUE(manager.DoPromptFileName(name, "Open", 0, true, nullptr));
  EXPECT_EQ(name, "/m/00000001.kst");
}

TEST_F(ShellDocumentsTest, RegistrationWritesTheDesktopEntryAndTheMimePackage) {
  const std::filesystem::path data = m_folder.Path() / "share";
  ASSERT_TRUE(RegisterFileTypes(false, false, "/opt/kesto/bin/kesto", nullptr, data));
  std::string desktop = ReadAll(data / "applications" / "kesto.desktop");
  const std::string mime = ReadAll(data / "mime" / "packages" / "kesto-documents.xml");
  // The quotes keep a path with spaces in one piece, and %f is where the desktop puts the chosen
  // file.
  EXPECT_NE(desktop.find("Exec=\"/opt/kesto/bin/kesto\" %f"), std::string::npos);
  EXPECT_NE(desktop.find("application/x-kesto-document;"), std::string::npos);
  EXPECT_EQ(desktop.find("Icon="), std::string::npos);
  for (const char* glob : {"*.kst", "*.kym", "*.ply", "*.cpl", "*.ccf", "*.kmx"})
    EXPECT_NE(mime.find(std::string("<glob pattern=\"") + glob + "\"/>"), std::string::npos) << glob;
  // HTML stays the desktop's own type.
  EXPECT_EQ(mime.find("*.htm"), std::string::npos);
  EXPECT_EQ(mime.find("<icon"), std::string::npos);

  // Writes the same two files again, this time with icon lines, so both are read afresh.
  ASSERT_TRUE(RegisterFileTypes(true, true, "/opt/kesto/bin/kesto", nullptr, data));
  desktop = ReadAll(data / "applications" / "kesto.desktop");
  EXPECT_NE(desktop.find("Icon=kesto"), std::string::npos);
  EXPECT_NE(ReadAll(data / "mime" / "packages" / "kesto-documents.xml").find("<icon name=\"kesto\"/>"), std::string::npos);
}

// A shell that opens its command-line file through the application, as the program's does.
class TypedShell : public testing::FakeShell {
public:
  bool OpenDocumentFile(const std::string& path) override {
    calls.push_back("OpenDocumentFile");
    ++documents;
    // Goes to the running application, so a CKestoApp must exist by then.
    return bool(GetKestoApp()->OpenFileByType(path, false));
  }
};

TEST_F(ShellDocumentsTest, AKeyFrameFileOnTheCommandLineDoesNotEndStartUp) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  TypedShell shell;
  const std::string file = Make("move.kyf", "keys");
  CKestoApp app(&shell, {file}, (m_folder.Path() / "bin" / "kesto").string());
  int loaded = 0;
  // Set before InitInstance, which opens the command-line file. It succeeds only for the exact
  // path given.
  app.FileServices().loadKeyframeFile = [&](const std::string& path) {
    ++loaded;
    return path == file;
  };
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(loaded, 1);
  // Afterwards the same file opens no document.
  EXPECT_FALSE(app.OpenDocumentFile(file));
  // Start-up registered the document types in the test's data folder.
  EXPECT_TRUE(std::filesystem::exists(m_folder.Path() / "data" / "applications" / "kesto.desktop"));
  app.ExitInstance();
  // The prompt is a local, so the global pointer is cleared before it goes away.
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto
