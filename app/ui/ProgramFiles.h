#pragma once
// The program's side of the application object's file and window members: the system file dialog,
// opening files as documents in the main window, closing and activating its windows by title, the
// font keys' macro line.

#include "automation/ApplicationFiles.h"

namespace kesto {

class MainWindow;

class ProgramFiles : public IApplicationFiles, public IFileDialogService {
public:
  explicit ProgramFiles(MainWindow& main);
  ~ProgramFiles() override;
  ProgramFiles(const ProgramFiles&) = delete;
  ProgramFiles& operator=(const ProgramFiles&) = delete;

  // IFileDialogService
  std::optional<std::string> SelectFile(const FileDialogRequest& request) override;
  bool IsDialogOpen() override;
  // IApplicationFiles
  void ShowFileOpenCommand() override;
  bool OpenDocument(const std::string& path, bool addAsNewScene) override;
  void CloseChildWindow(const std::string& title) override;
  bool ActivateWindow(const std::string& name) override;
  void FontKey(const std::string& key) override;
  bool ColorKey(const std::string& key) override;
  // The Morvent translator reads a message file into the canvas window: a name with a folder is read
  // from there, a bare name from the messages folder.
  bool HasMorventTranslator() override { return true; }
  bool ReadMorventMessage(const std::string& name, const std::string& text) override;

private:
  MainWindow& m_main;
};

}  // namespace kesto
