#pragma once
// Message files: numbered ".kst" files in the messages folder, the document's current message number, the
// search for the next run of free numbers and the checked, crash-safe save of a message.
//
// Paths are kept in the stored Windows form ("C:\Kesto\Messages\00000012.kst") and reach the disk through
// kesto::Paths, so every file touched stays under the configured root.

#include "platform/Paths.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::document {

inline constexpr int32_t kMaxMessageNumber = 99'999'999;
inline constexpr int32_t kDefaultNextRange = 10;
inline constexpr int64_t kMaxNextRange = 10'000'000;

// Preference folders per asset type ("MESSAGES").
class AssetDirectories {
public:
  virtual ~AssetDirectories() = default;
  virtual std::string GetAssetDirectory(std::string_view assetType) const = 0;
};

// The parts of the scene document that numbering and saving reach.
class MessageDocument {
public:
  virtual ~MessageDocument() = default;
  virtual void SetActiveSceneMessageNumber(int32_t number) = 0;
  // Stores the document record into file; false when anything failed.
  virtual bool WriteToFile(const std::filesystem::path& file) = 0;
};

// The message-number bar of the canvas's child frame.
class MessageNumberBar {
public:
  virtual ~MessageNumberBar() = default;
  virtual void ShowNumber(int32_t number) = 0;
};

// User-facing outlets: message boxes, the status line and the overwrite question.
class MessageUi {
public:
  virtual ~MessageUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // True when the user answers OK.
  virtual bool ConfirmOverwrite(const std::string& text, const std::string& caption) = 0;
};

// Folder of the asset type + 8 digits + extension; extension empty means none.
std::string FormatMessagePath(int32_t number, const AssetDirectories& dirs, std::string_view assetType,
                              std::string_view extension);
std::string BuildMessagePath(int32_t number, const AssetDirectories& dirs, std::string_view extension);

// "READNEXTRANGE": the default when unset or outside 0 .. 10,000,000.
int32_t NextRunLength(std::optional<int64_t> preference);

struct FreeRun {
  int32_t first = 0;    // first free number (valid when count > 0)
  int32_t count = 0;    // length of the run found; 0 = none
  int32_t reached = 0;  // the number the search stopped at
};

// Walks numbers from start: skips used ones, then counts free ones up to runLength. progress sees each
// number stepped to; escape is polled after each step.
FreeRun FindFreeRun(int32_t start, int32_t runLength, const std::function<bool(int32_t)>& exists,
                    const std::function<bool()>& escape, const std::function<void(int32_t)>& progress);

class MessageFiles {
public:
  MessageFiles(const Paths& paths, MessageDocument& doc, MessageUi& ui, MessageNumberBar* bar = nullptr);

  int32_t MessageNumber() const { return m_number; }
  bool RestartNumberEntry() const { return m_restartEntry; }
  const std::string& LastSavedFile() const { return m_lastSaved; }
  bool Saving() const { return m_saving; }

  void SetMessageNumber(int32_t number);
  // A digit typed on the canvas: starts a new number after a restart, else appends.
  void EnterDigit(int digit);

  // Searches the folder (stored form) for the next run of free numbers from the current one.
  bool OnNextMessageNumber(const std::string& folder, int32_t runLength,
                           const std::function<bool()>& escape = {});

  bool ConfirmSaveTarget(const std::string& path, bool confirmOnOverwrite);
  // Why the last ConfirmSaveTarget refused the target; empty when the user declined (or it did not).
  const std::string& Refusal() const { return m_refusal; }
  bool WriteMessageFile(const std::string& path, bool skipCheck, bool confirmOnOverwrite = false);

private:
  std::optional<std::filesystem::path> Locate(const std::string& path) const;
  bool FileExists(const std::string& path) const;
  bool Refuse(const std::string& text);
  bool WriteThroughTemporary(const std::filesystem::path& target, std::string& reason);
  void ReportSaved(const std::string& path);

  const Paths& m_paths;
  MessageDocument& m_doc;
  MessageUi& m_ui;
  MessageNumberBar* m_bar;
  int32_t m_number = 0;
  bool m_restartEntry = true;
  std::string m_refusal;
  bool m_saving = false;
  std::string m_lastSaved;
};

}  // namespace kesto::document
