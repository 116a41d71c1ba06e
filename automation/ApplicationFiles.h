#pragma once
// What the application object's message and file members reach of the running program beyond the
// main frame and the scene document: the file dialog, the application's documents and windows, the
// font and colour keys, the asset databases' references and the Morvent translator. The program
// installs its own; without one each answers as a program that lacks that part.

#include <optional>
#include <string>

namespace kesto {

// The system file-open dialog as FileSelect shows it.
struct FileDialogRequest {
  std::string title;        // "Select File"
  std::string description;  // the filter's description
  std::string pattern;      // its pattern ("*.*" for all files)
  bool hideReadOnly = true;
  bool promptOverwrite = true;
};

// The file dialog: Qt in the program, scripted in tests.
class IFileDialogService {
public:
  virtual ~IFileDialogService() = default;
  // The chosen path; none when cancelled.
  virtual std::optional<std::string> SelectFile(const FileDialogRequest& request) = 0;
  // One of the application's file dialogs is open now.
  virtual bool IsDialogOpen() { return false; }
};
// Not owned; null takes it out (FileSelect then answers as cancelled).
void SetFileDialogService(IFileDialogService* service);
IFileDialogService* GetFileDialogService();

class IApplicationFiles {
public:
  virtual ~IApplicationFiles() = default;
  // The application's own file-open command.
  virtual void ShowFileOpenCommand() {}
  // Opens a file as a document through the application's document kinds; false when no document
  // took it. A message file is read into the scene document under the program's read rules.
  virtual bool OpenDocument(const std::string& path, bool addAsNewScene) {
    (void)path, (void)addAsNewScene;
    return false;
  }
  // A close request to the first child window of the document area with that title (any case).
  virtual void CloseChildWindow(const std::string& title) { (void)title; }
  // Activates the application window of that name (any case); false when there is none.
  virtual bool ActivateWindow(const std::string& name) {
    (void)name;
    return false;
  }
  // The main frame's font keys: the style of that key in the font tool bar.
  virtual void FontKey(const std::string& key) { (void)key; }
  // The main frame's colour keys: a "Ctrl" (and optionally "Shift") text with a number; false else.
  virtual bool ColorKey(const std::string& key) {
    (void)key;
    return false;
  }
  // An asset reference as a file path: a "GUID://" reference looked up in the asset databases, any
  // other text as it is; none when a reference is not found.
  virtual std::optional<std::string> ResolveAssetPath(const std::string& reference);
  virtual bool HasMorventTranslator() { return false; }
  // The Morvent translator reads the named Morvent message into the canvas; false without it.
  virtual bool ReadMorventMessage(const std::string& name, const std::string& text) {
    (void)name, (void)text;
    return false;
  }
};
// Not owned; null takes the hook out.
void SetApplicationFiles(IApplicationFiles* files);
IApplicationFiles& GetApplicationFiles();

}  // namespace kesto
