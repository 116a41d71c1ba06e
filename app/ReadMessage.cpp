// Reading a stored message by number or name into the current channel's canvas scene: finding the
// file, telling its kind by its first words, dispatching on the kind, loading a scene and finishing
// the load, and keeping the document's current message number.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "platform/Archive.h"
#include "platform/InputState.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Kind values as GetMessageKind returns them. The scene kind is 0, which comes out whenever the
// second 16-bit word is zero, unless an earlier test there has already matched the file.
constexpr int kKindScene = 0;
// The largest number that fits the eight digits of a message file name, such as 00000012.kst.
// OnStepMessage stops its search beyond it.
constexpr int64_t kLastMessageNumber = 99'999'999;
constexpr int kKindSceneTree = 666;
constexpr int kKindPlugin = 778;
constexpr int kKindEmpty = 1317;
constexpr int kKindClockTimer = 4608;
constexpr int kKindOldSettings = 4660;
constexpr int kKindMixer = 9984;
constexpr int kKindPopon = 15360;
constexpr int kKindDefaultEffects = 18008;
constexpr int kKindMacro = 19751;
// Kinds from here down use all four leading bytes and need a zero first word: the bytes 00 00 00
// 42 read low byte first give 0x42000000.
constexpr int kKindBoardEffects = 0x42000000;
constexpr int kKindSqueezeback = 0x43000000;
// The top bit is set, so both template kinds are negative as int. A test such as kind < 0 would
// therefore mistake them for a failure; compare with -1 and -2 exactly.
constexpr int kKindTemplateData = int(0xC2020000u);
constexpr int kKindTemplateData2 = int(0xC2040000u);

// System errors as the failure texts tell them apart.
constexpr int kErrorFileNotFound = 2, kErrorPathNotFound = 3, kErrorAccessDenied = 5, kErrorBadNetPath = 53,
              kErrorLogonFailure = 1326, kErrorOther = 31;

// Both values take the same route through a read, and OnReadMessage records either one as
// kKindTemplateData.
bool IsTemplateKind(int kind) { return kind == kKindTemplateData || kind == kKindTemplateData2; }

std::string Format(const char* format, const std::string& text) {
  char buffer[2048];
  // The format must hold exactly one %s. A result longer than 2047 characters is cut off rather
  // than written past the buffer.
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The number a message file's base name gives; -1 for none (empty, not all digits, 2^31 or more).
int NumberOfBaseName(const std::string& path) {
  std::string name = Paths::FileTitle(path);
  if (name.empty()) return -1;
  long long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Testing after each digit also keeps value from overflowing on a very long name. "00000012"
    // gives 12, 2147483647 is still accepted and 2147483648 gives -1.
    if (value > 0x7FFFFFFF) return -1;
  }
  return int(value);
}

// One leading slash marks a native path. "//server/share" is not native and goes through
// m_paths.Resolve like a drive path.
bool IsNative(const std::string& path) { return !path.empty() && path[0] == '/' && path.rfind("//", 0) != 0; }

// Stored folders join with a backslash, native ones with a slash.
std::string JoinMessageFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A folder that already ends in either separator is not given a second one: "C:\Msg\" and
  // "C:\Msg" both lead to "C:\Msg\12.kst".
  if (IsSeparator(folder.back())) return folder + name;
  return folder + (IsNative(folder) ? "/" : "\\") + name;
}

// The folder part of a path as written ("" without one).
std::string FolderOf(const std::string& path) {
  // Either separator counts, whichever comes last. A file directly under "/" also gives "", so
  // callers cannot tell it from a bare name.
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Turns errno into the codes ReadFailureText knows; unlisted errors become kErrorOther and end in
// its general "does not read correctly" text.
int SystemError(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    default: return kErrorOther;
  }
}

// Set while a read next or previous reads the message it found: the step is recorded, not the read.
thread_local bool t_stepping = false;

}  // namespace

// What one OnReadMessage carries through its passes. Pass 1 is the file asked for, pass 2 the
// description that a template data file refers to. givenNumber and hadPath keep the request as it
// came, while number and path move on to the file in hand.
struct CMainFrame::ReadPass {
  int pass = 1;
  int givenNumber = -1;
  bool hadPath = false;
  int number = -1;
  std::string path;
};

void CMainFrame::SetOpenOverride(bool addAsNewScene) {
  // The value goes in before the pending mark, so a read that takes the mark finds the value
  // belonging to it. The next OnReadMessage uses up both.
  m_openOverrideValue.store(addAsNewScene);
  m_openOverridePending.store(true);
}

// Tells the kind from the first bytes alone. Gives -1 when the file cannot be found or opened,
// with the reason in error, and -2 when it holds fewer than four bytes, with error left at 0.
int CMainFrame::GetMessageKind(const std::string& path, int* error) const {
  if (error != nullptr) *error = 0;
  std::optional<std::filesystem::path> file =
      IsNative(path) ? std::optional(std::filesystem::path(path)) : m_paths.Resolve(path);
  if (!file) {
    if (error != nullptr) *error = kErrorPathNotFound;
    return -1;
  }
  std::ifstream in(*file, std::ios::binary);
  std::error_code code;
  // Opening a directory as a stream can succeed on POSIX systems, so it is tested for separately
  // and treated as a failed open.
  if (!in || std::filesystem::is_directory(*file, code)) {
    // Saved at once, because the exists call below may overwrite errno.
    int reason = errno;
    if (error != nullptr) {
      // A missing folder on the way is "path not found", a missing file "file not found".
      *error = std::filesystem::exists(file->parent_path(), code) ? SystemError(reason == 0 ? ENOENT : reason)
                                                                  : kErrorPathNotFound;
      // A parent folder that may not be looked into can seem to be missing; the denial is the more
      // useful reason and wins.
      if (*error == kErrorPathNotFound && reason == EACCES) *error = kErrorAccessDenied;
    }
    return -1;
  }
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than eight bytes puts the stream in a failed state, so the count, not the
  // stream state, says how much of head is real.
  std::streamsize got = in.gcount();
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // Tested before the words, since the same bytes would otherwise be taken by their second word,
  // 0xE011.
  if (got == 8 && std::memcmp(head, kCompound, 8) == 0) return kKindPopon;
  if (got < 4) return -2;
  int first = head[0] | (head[1] << 8);
  int second = head[2] | (head[3] << 8);
  // Macros are known by their first word, so this must come before the second word is looked at.
  if (first == kKindMacro) return kKindMacro;
  // With a non-zero first word the second is the kind: the bytes 01 00 9A 02 give 0x029A, which is
  // 666, a scene tree.
  if (first != 0) return second;
  // With a zero first word the low 16 bits of the result are zero, and the second word alone is 0
  // to 65535. File contents therefore cannot produce -1 or -2, which stay free for failures.
  return int(uint32_t(head[0]) | (uint32_t(head[1]) << 8) | (uint32_t(head[2]) << 16) | (uint32_t(head[3]) << 24));
}

// Reads the nearest existing message after or before a number. The top bit of start means backward
// and the low 31 bits are the number, with 0 standing for the document's own: 0x8000000C tries 11,
// 10, 9 and so on.
int CMainFrame::OnStepMessage(WPARAM start) {
  IReadDocument* document = GetActiveDocument();
  // All ones means no step, whether it arrives as a 32-bit value or widened to the full WPARAM.
  if (document == nullptr || start == WPARAM(-1) || uint32_t(start) == 0xFFFFFFFFu) return 0;
  const bool backward = (start & 0x80000000u) != 0;
  const int64_t given = int64_t(start & 0x7FFFFFFFu);
  const int64_t from = given != 0 ? given : document->GetMessageNumber();
  // At least one number is tried, even when the preference is zero or negative.
  const int range = std::max(1, Pref("READNEXTRANGE", 10));
  for (int step = 1; step <= range; ++step) {
    const int64_t number = backward ? from - step : from + step;
    if (number < 0 || number > kLastMessageNumber) break;
    if (!FileExists(document->BuildMessagePath(int32_t(number)))) continue;
    // A step from the document's own number replays as a step; one from a given number as its file.
    const bool ownNumber = given == 0;
    t_stepping = ownNumber;
    // OnReadMessage takes a plain 0 as "the current message", so a step that lands on message 0
    // has to say that it means the number itself.
    const int read = OnReadMessage(int(number), nullptr, number == 0);
    t_stepping = false;
    if (ownNumber && read != 0 && m_messages.recordMacroLine)
      m_messages.recordMacroLine(backward ? "Kesto.ReadPrev\r\n" : "Kesto.ReadNext\r\n");
    if (read != 0) document->ClonePreview();
    // The first file that exists ends the search, even if reading it fails.
    return read;
  }
  return 0;
}

std::string CMainFrame::ReadFailureText(int kind, int error, const std::string& path) const {
  // A file that is too short has no system error, so the kind is looked at before the error code.
  if (kind == -2) return Format("Message %s does not read correctly", path);
  switch (error) {
    case kErrorFileNotFound:
    case kErrorPathNotFound: return Format("Message %s does not exist", path);
    case kErrorAccessDenied:
    case kErrorLogonFailure: return Format("Cannot access message %s", path);
    case kErrorBadNetPath: return Format("Cannot access network path for %s", path);
    default: return Format("Message %s does not read correctly", path);
  }
}

bool CMainFrame::RemoteKindAllowed(int kind) const {
  // The failure kinds pass so that a remote request for a missing or short file gets the usual
  // failure text instead of a refusal. Kinds not named in this function are refused.
  if (kind == kKindScene || IsTemplateKind(kind) || kind == -1 || kind == -2) return true;
  if (kind == kKindMacro || kind == kKindPlugin) return Pref("ALLOW REMOTE MACRO READ", 0) != 0;
  return false;
}

// Settles pass.path and pass.number for the current pass, from the given path, from the
// description path already found, or from a number. It may create a document, which the caller
// receives through the reference. False ends the read without a failure text.
bool CMainFrame::FindMessageFile(ReadPass& pass, std::unique_ptr<std::string>& path, bool zeroIsMessageZero,
                                 IReadDocument*& document) {
  auto ensureDocument = [&]() {
    if (document != nullptr) return true;
    if (m_messages.newDocument) m_messages.newDocument();
    document = GetActiveDocument();
    return document != nullptr;
  };
  if (pass.pass == 1 && path) {
    std::string text = std::move(*path);
    path.reset();  // the read owns the text from here on
    // A bare name is looked for in the messages folder; a text with any separator is taken as
    // written.
    if (text.find('\\') == std::string::npos && text.find('/') == std::string::npos) {
      text = JoinMessageFolder(GetMessagesDirectory(), text);
    }
    pass.path = text;
    pass.number = NumberOfBaseName(text);
    return ensureDocument();
  }
  if (!pass.path.empty() && pass.pass == 2) {
    pass.number = NumberOfBaseName(pass.path);
    return ensureDocument();
  }
  if (!ensureDocument()) return false;
  // Pass 2 gets here when GetTemplateDescriptionPath found a number but no folder, so the document
  // builds the path just as it does for a typed number.
  int number = pass.pass == 2 ? pass.number : pass.givenNumber;
  if (pass.pass == 1 && number == 0 && !zeroIsMessageZero) number = document->GetMessageNumber();
  if (number < 0) return false;
  pass.number = number;
  pass.path = document->BuildMessagePath(number);
  return true;
}

// Runs one read from request to screen: settle the file, tell its kind, act on it, then update the
// message number and the display. Scenes and template descriptions are only marked in the loop and
// loaded after it; other kinds are handled inside the switch. Returns 0 when nothing was read.
int CMainFrame::OnReadMessage(int number, std::unique_ptr<std::string> path, bool zeroIsMessageZero,
                              RequestOrigin origin) {
  if (m_messages.destroyWarningDialog) m_messages.destroyWarningDialog(); else CloseMessageWarning();
  m_lastReadFailure.clear();
  IReadDocument* document = GetActiveDocument();
  IReadChannel* channel = document != nullptr ? document->GetChannel(0) : nullptr;
  const bool hasOutput = channel != nullptr && channel->HasOutputManager();
  // Taken before anything is loaded, because the load may change it; the end of the read needs to
  // know whether the channel was playing at the start.
  const bool playedBefore = channel != nullptr && channel->IsPlaying();
  const int32_t channelNumber = channel != nullptr ? channel->Number() : 0;

  bool addAsNewScene = false;
  // A pending SetOpenOverride wins over the Shift key, which wins over the channel's scene tree
  // state. The exchange makes the override count for one read.
  if (m_openOverridePending.exchange(false)) {
    addAsNewScene = m_openOverrideValue.exchange(false);
  } else if (IsKeyDown(VK_SHIFT)) {
    addAsNewScene = true;
  } else {
    addAsNewScene = hasOutput && channel->IsReadingSceneTree();
  }
  if (channel != nullptr && m_messages.playlistClearCue) m_messages.playlistClearCue(channelNumber);

  int result = 0;
  m_templateName.clear();
  m_templateBasePath.clear();
  if (channel != nullptr) channel->ClearReadInSequence();

  ReadPass pass;
  pass.givenNumber = number;
  pass.hadPath = path != nullptr;
  int kind = 0;
  bool load = false;
  bool templateRead = false;
  bool macro = false;
  int dataNumber = -1;
  std::string dataPath;
  std::string text;

  // Goes round at most twice: only template data reaches the continue, and pass 2 turns away
  // everything but a scene or a read failure.
  for (;;) {
    if (!FindMessageFile(pass, path, zeroIsMessageZero, document)) return 0;
    int error = 0;
    kind = GetMessageKind(pass.path, &error);

    // Without an output manager a busy channel turns the read away silently. A playing external
    // board still lets macros through; otherwise template data waits for the board cue alone,
    // other kinds for cueing or a view's hold. This stands before the recording, so a read turned
    // away here leaves no macro line.
    if (channel != nullptr && !channel->HasOutputManager()) {
      if (channel->IsExternalBoard() && channel->IsPlaying()) {
        if (kind != kKindMacro) return 0;
      } else if (pass.pass == 1) {
        if (IsTemplateKind(kind) ? channel->IsBoardCueRunning() : (channel->IsCueing() || channel->IsHeldByView())) {
          return 0;
        }
      }
    }

    if (pass.pass == 1) {
      std::string line;
      // A read by path or number is recorded as the file it led to. A read of the current message
      // is recorded as Kesto.Read, preceded by the number if it was typed but not yet recorded:
      // typing 12 gives "Kesto.Message 12" and then "Kesto.Read".
      if (pass.hadPath || pass.givenNumber != 0) {
        line = Format("Kesto.Open \"%s\"\r\n", pass.path);
      } else {
        if (document->IsNumberTypedNotRecorded()) line = "Kesto.Message " + std::to_string(pass.number) + "\r\n";
        line += addAsNewScene ? "Kesto.Read ,true\r\n" : "Kesto.Read\r\n";
      }
      if (m_messages.recordMacroLine && !t_stepping) m_messages.recordMacroLine(line);
      document->ClearNumberTyped();
    } else if (kind != kKindScene && kind != -1 && kind != -2) {
      text = Format("%s is not a template description message", pass.path);
      std::string folder;
      if (CustomTemplatesFolder(folder)) {
        text += "\n(Note: Custom path for \"Templates\" is enabled in Preferences)";
      }
      break;
    }

    // Checked ahead of the switch, so a refused kind has no effect beyond its failure text.
    if (origin == RequestOrigin::Remote && !RemoteKindAllowed(kind)) {
      // A peer may put scenes and template data on air, never run code or change settings here.
      text = Format("Message %s cannot be read by a remote request", pass.path);
      break;
    }

    switch (kind) {
      case kKindScene: load = true; break;
      case kKindSceneTree:
        if (channel == nullptr || !channel->HasCanvasManager()) {
          text = Format("Cannot read message %s.SceneManager Access Failed.", pass.path);
        } else if (channel->ReadSceneTree(pass.path)) {
          result = 1;
        } else {
          text = Format("Cannot read message %s.", pass.path);
        }
        break;
      case kKindPlugin: {
        int read = ReadPluginMessage(pass.path);
        if (read == 0) result = 1;
        else text = Format("Cannot read message %s.", pass.path) + (read == -2 ? "  Plugin not registered." : "  Invalid file format.");
        break;
      }
      case kKindEmpty: result = 1; break;
      case kKindClockTimer: {
        ICanvasLink* canvas = GetCanvasView();
        if (canvas != nullptr && canvas->ReadClockTimerFile(pass.path)) {
          document->NotifyViews(65554);
          document->NotifyViews(1);
          result = 1;
        } else {
          text = Format("Message %s does not read correctly", pass.path);
        }
        break;
      }
      case kKindOldSettings: text = Format("Message %s does not read correctly", pass.path); break;
      case kKindMixer: break;
      case kKindPopon: result = ReadPoponMessage(pass.path, document); break;
      case kKindDefaultEffects:
        // A default-effects file that does not load fails without a text.
        if (document->ReadDefaultEffects(pass.path)) {
          if (m_messages.setPaneText) m_messages.setPaneText(0, "Updated Default Effects", 0xC000);
          result = 1;
        }
        break;
      case kKindMacro: {
        // Makes the read return before the autoplay and redraw at the end, which belong to scenes.
        macro = true;
        std::string engineText = "Macros are not available";
        int32_t run = m_messages.runMacroFile ? m_messages.runMacroFile(pass.path, engineText) : -1;
        // A negative result whose low 16 bits are 61700 also counts as read. Without a runner the
        // result is -1, whose low bits are 65535, so it does not pass here.
        if (run >= 0 || (run & 0xFFFF) == 61700) {
          result = 1;
          if (m_hub != nullptr) m_hub->Post(m_receiver, msg::kStatusString, msg::kReadMacrosString, 0);
        } else if (uint32_t(run) == kMacroBusyError) {
          int answer = AskUser("Cannot read a macro while another is executing.\n\nContinue macro execution?", "Kesto",
                               MB_OKCANCEL);
          // Cancel stops the running macro and posts the request again, so the new one starts from
          // the message queue and not inside this call. OK leaves the running macro alone and this
          // read gives 0.
          if (answer == IDCANCEL) {
            if (m_messages.abortMacro) m_messages.abortMacro();
            ParamBlock again;
            // FindMessageFile has moved the caller's path away, so the request is rebuilt from
            // pass.path.
            if (pass.hadPath) again = ParamBlock::Make<ReadMessagePath>(ReadMessagePath{pass.path, origin});
            return m_hub != nullptr ? m_hub->Post(m_receiver, msg::kReadMessage, WPARAM(intptr_t(pass.givenNumber)), 0,
                                                  std::move(again))
                                    : 0;
          }
        } else {
          char code[32];
          std::snprintf(code, sizeof code, "0x%08X", unsigned(run));
          // The error has its own box and text stays empty, so the common failure handling below
          // does not show a second warning.
          AskUser(std::string("Macro Error ") + code + "\nFile: " + pass.path + "\n" + engineText, "Kesto Error",
                  MB_OK | MB_ICONERROR);
        }
        break;
      }
      case kKindBoardEffects: text = "QuonSabr Fx files are not supported in this version of Kesto."; break;
      case kKindSqueezeback:
        if (m_messages.loadSqueezebackFile && m_messages.loadSqueezebackFile(pass.path) == 0) {
          SetStatusText("QuonSabr Squeezeback File Loaded");
          result = 1;
        } else {
          text = Format("QuonSabr Squeezeback file %s does not read correctly", pass.path);
        }
        break;
      case -1:
      case -2: {
        text = ReadFailureText(kind, error, pass.path);
        if (pass.pass == 2) text += Format("\n(Template Description Message for %s)", m_templateName);
        break;
      }
      default:
        if (!IsTemplateKind(kind)) {
          text = Format("Message %s - Unknown file type", pass.path);
          break;
        }
        // Kept aside because pass is about to be pointed at the description. The message number at
        // the end must follow the data message, not its description.
        dataNumber = pass.number;
        dataPath = pass.path;
        templateRead = true;
        if (ReadFlexibleTemplate(pass)) {
          load = true;
          break;
        }
        {
          int descriptionNumber = pass.number;
          std::string descriptionPath;
          if (!GetTemplateDescriptionPath(pass.path, descriptionNumber, pass.hadPath, descriptionPath)) {
            text = Format("Template data message %s does not read correctly", pass.path);
            break;
          }
          m_templateDataPath = dataPath;
          // Sends the loop round again for the description. If data message 500 names description
          // 12, pass.number becomes 12 while dataNumber stays 500.
          pass.pass = 2;
          pass.number = descriptionNumber;
          pass.path = descriptionPath;
          continue;
        }
    }
    break;
  }

  // Failures that set a text meet here: it is kept, shown in the status line and the warning, and
  // event 5 is fired. The return leaves the document's message number as it was.
  if (!text.empty()) {
    m_lastReadFailure = text;
    SetStatusText(text);
    if (m_messages.fireEvent) m_messages.fireEvent(5, channelNumber);
    if (m_messages.showReadWarning) m_messages.showReadWarning(text); else ShowMessageWarning(text);
    return 0;
  }
  ICanvasLink* canvas = GetCanvasView();
  if (load) {
    try {
      result = LoadMessage(pass.path, pass.number, false, addAsNewScene);
    } catch (...) {
      result = 0;  // a load that throws reads nothing
    }
  }

  int keep = templateRead ? dataNumber : pass.number;
  int recordedKind = templateRead ? kKindTemplateData : kind;
  // Moves on to the next number, so reading 12 leaves 13. This also happens when there are no
  // preferences to ask. A file name that is not a number gives -1 and is left alone.
  if (keep >= 0 && (!m_preferences || GetAutoIncrementOnSave() != 0)) ++keep;
  // Fetched again because the document may have been created by FindMessageFile, after channel was
  // first set to null.
  channel = document != nullptr ? document->GetChannel(0) : nullptr;
  if (result != 0) {
    if (channel != nullptr) channel->SetLastKindRead(recordedKind);
    document->SetRestartNumberEntry();
  }
  // A read that failed leaves the operator's number: the next record must not go over that message.
  if (keep >= 0 && result != 0) document->SetMessageNumber(keep);

  if (macro) return result;
  canvas = GetCanvasView();
  if (playedBefore && canvas != nullptr && canvas->HasBoardContext()) canvas->PumpMessages();

  if (GetAutoplayOnRead() != 0 && channel != nullptr && channel->HasSceneGraph() && !channel->IsSceneStatic()) {
    // Set only around the play request, so code running inside it can tell autoplay from an
    // operator's play.
    m_postReadAutoplay = true;
    if (canvas != nullptr) {
      if (channel->HasBoard() || canvas->HasBoardContext()) {
        canvas->PlayScene(1, -1);
      } else {
        canvas->ActivateFrame();
        canvas->PostCommand(msg::kCanvasPlayCommand);
      }
    }
    m_postReadAutoplay = false;
  } else if (canvas != nullptr && (canvas->IsEditingOnOutput() || templateRead)) {
    canvas->DrawNow();
  }
  return result;
}

bool CMainFrame::CustomTemplatesFolder(std::string& folder) const {
  return m_preferences && m_preferences->IsCustomPathEnabled("TEMPLATES", &folder);
}

// Finds the description by its file name instead of its number. On success pass.path is the
// description, ready to load without a second pass, and pass.number is still the data message's.
// False sends the caller to GetTemplateDescriptionPath.
bool CMainFrame::ReadFlexibleTemplate(ReadPass& pass) {
  if (!m_messages.flexibleTemplates || !m_messages.flexibleTemplates()) return false;
  if (!m_messages.parseTemplateData) return false;
  std::optional<TemplateDataInfo> info = m_messages.parseTemplateData(pass.path);
  if (!info) return false;
  m_templateName = info->descriptionName;
  m_templateBasePath = info->basePath;
  m_templateDataPath = pass.path;
  // The description goes by its file name (the data's base path is the data message itself), looked
  // for in the custom "Templates" folder, the data's own folder and the messages folder. A folder in
  // the name, which comes from the data file, is not followed.
  const std::string name = Paths::FileName(info->descriptionName);
  if (name.empty()) return false;
  std::vector<std::string> folders;
  std::string custom;
  if (CustomTemplatesFolder(custom)) folders.push_back(custom);
  folders.push_back(FolderOf(pass.path));
  folders.push_back(GetMessagesDirectory());
  std::string found;
  // The folders are tried in order and the first hit wins, so a custom folder's description hides
  // one of the same name beside the data.
  for (size_t i = 0; i < folders.size(); ++i) {
    found = JoinMessageFolder(folders[i], name);
    if (i + 1 == folders.size() || FileExists(found)) break;  // the last one is taken untested
  }
  m_templateBasePath = found;
  pass.path = found;
  return true;
}

// Finds the description by number. With a path given, its folder is the one written in the
// description name; otherwise the custom folder is used if enabled. An empty pathText leaves the
// path to be built from the number.
bool CMainFrame::GetTemplateDescriptionPath(const std::string& path, int& numberInOut, bool havePath,
                                            std::string& pathText) {
  if (!m_messages.parseTemplateData) return false;
  std::optional<TemplateDataInfo> info = m_messages.parseTemplateData(path);
  if (!info) return false;
  m_templateName = info->descriptionName;
  m_templateBasePath = info->basePath;
  numberInOut = info->descriptionNumber;
  std::string folder;
  if (havePath) {
    folder = FolderOf(info->descriptionName);
  } else {
    std::string custom;
    if (CustomTemplatesFolder(custom)) folder = custom;
  }
  pathText.clear();
  if (!folder.empty()) {
    char name[16];
    // Number 12 gives "00000012.kst". Even the longest int, -2147483648, fits with its extension:
    // 15 characters and the closing zero.
    std::snprintf(name, sizeof name, "%08d.kst", numberInOut);
    pathText = JoinMessageFolder(folder, name);
  }
  return true;
}

// Replaces or adds to the channel's scene from a file. With keepScene the scene is neither
// prepared nor opened anew and just the finishing steps run.
int CMainFrame::LoadMessage(const std::string& givenPath, int number, bool keepScene, bool addAsNewScene) {
  (void)number;
  std::string path = givenPath;
  Log("Start Read of Kesto Message " + path, "Primitive Load");
  IReadDocument* document = GetActiveDocument();
  ICanvasLink* canvas = GetCanvasView();
  if (document == nullptr) return 0;
  const bool editOnOutput = canvas != nullptr && canvas->IsEditingOnOutput();
  // Editing on the output is switched off while the scene changes. Every return after this point
  // must go through restoreEditFlag, or the operator's setting is lost.
  if (canvas != nullptr) canvas->SetEditOnOutput(false);
  auto restoreEditFlag = [&] {
    if (canvas != nullptr) canvas->SetEditOnOutput(editOnOutput);
  };
  document->SaveBitmapFont();

  IReadChannel* channel = document->GetChannel(0);
  if (channel == nullptr || !channel->HasCanvasManager()) {
    restoreEditFlag();
    return 0;
  }
  if (!keepScene) {
    document->SetReading(true);
    if (channel->HasOutputManager()) {
      document->NotifyViews(17);
      document->NotifyViews(23);
    }
    channel->PrepareSceneForRead(addAsNewScene);
    document->SetReading(false);
  }
  // Tells FinishMessageLoad that a message read is under way; it takes the mark back when it does
  // the font work. The failure branch clears it itself, as it does not get that far.
  m_messageLoading.store(1);
  document->NotifyViews(0x10011);

  int result = 0;
  bool opened = keepScene || document->OpenIntoScene(path);
  if (!opened) {
    m_messageLoading.store(0);
    int confirm = GetConfirmOnErase();
    // Clearing up after a failed open should not ask the operator, so the preference is 0 during
    // the erase and then gets its former value back.
    SetPref("CONFIRMONERASE", 0);
    document->EraseWithFlags(20, false);
    SetPref("CONFIRMONERASE", confirm);
    document->RefreshProperties();
    std::string scenePath = channel->GetSceneFile();
    // After a failure the path recorded and logged below is that of the scene, or else of the
    // document, not of the file that did not open.
    path = !scenePath.empty() ? scenePath : document->GetPathName();
    document->RestoreBitmapFont();
  } else {
    result = 1;
    if (FinishMessageLoad(path, document, true, keepScene) == 0) {
      SetStatusText(Format("Message %s Does Not Read Correctly.", path));
      restoreEditFlag();
    }
    if (m_messages.fireEvent) m_messages.fireEvent(0, channel->Number());
    // The message's text windows take the browser's RGB bitmap fonts and, with "Sync &TrueType Fonts On
    // Load", the browser's version of every style they use.
    if (const BrowserHandle browser = FindBrowserFrame(); browser != 0 && m_browser.applyAllFontStyles)
      m_browser.applyAllFontStyles(browser, Pref("FONTBROWSERSYNC", 0) != 0);
  }

  channel->SetSceneFile(path, !addAsNewScene);
  channel->ReportMissingImages();
  document->SetRestartNumberEntry();
  // Comes after the load so that the standing effects are applied on top of what the message
  // brought.
  if (!m_standingEffectsFile.empty()) document->ReadEffectsFile(m_standingEffectsFile);
  restoreEditFlag();
  // While a playlist is reading, the canvas does not come to the front or take the focus.
  bool playlistReading = m_messages.playlistReadInProgress && m_messages.playlistReadInProgress();
  if (canvas != nullptr && !playlistReading) {
    canvas->ActivateFrame();
    canvas->SetFocus();
    // Relies on restoreEditFlag having run; before that the flag would read false whatever the
    // operator had set.
    if (!canvas->IsEditingOnOutput()) canvas->RedrawNow();
  }
  channel->NotifySceneChanged();
  Log("Kesto Message " + path + " Loaded", "Primitive Load");
  return result;
}

// Brings the asset browser, and for a bitmap font also the canvas and views, in line with the font
// of the style just loaded. Does nothing if the document has no style font to give.
void CMainFrame::ShowLoadedStyleInBrowser(IReadDocument& document) {
  std::string face;
  uint8_t guid[16] = {};
  bool bitmapFont = false;
  if (!document.GetStyleFont(face, guid, bitmapFont)) return;
  const BrowserHandle frame = GetBrowserFrame();
  const bool browser = frame != 0 && m_browser.send;
  if (!bitmapFont) {
    // The GUID lives on this function's stack, as does the face name sent further down, so a
    // receiver must use or copy it before the call returns.
    if (browser) m_browser.send(frame, kBrowserSelectStyleMessage, 0, LPARAM(&guid[0]));
    return;
  }
  // A bitmap font: the browser selects it by its face, the canvas's template bar takes the text window
  // at the caret, and the views take the style's effect record.
  if (browser) m_browser.send(frame, kBrowserSelectFaceMessage, 0, LPARAM(face.c_str()));
  if (ICanvasLink* canvas = GetCanvasView()) canvas->SendCanvasMessage(kCanvasSelectTemplateAtCaret, 0, 0);
  document.NotifyStyleEffects();
}

// The closing steps shared by LoadMessage and ReadPoponMessage. A template name left by the data
// lookup selects the template route; OnReadMessage clears that name at the start of each read so
// an old one cannot select it. Returns 0 if the template data could not be applied.
int CMainFrame::FinishMessageLoad(const std::string& path, IReadDocument* document, bool fromRead, bool applyTemplate) {
  (void)fromRead;
  if (document == nullptr) return 0;
  // A message read gives the style back the bitmap font held aside while the old scene went, and shows
  // the style's font in the asset browser: a bitmap font by its face, else the style by its GUID.
  if (m_messageLoading.exchange(0) != 0) {
    document->ReapplyPendingBitmapFont();
    ShowLoadedStyleInBrowser(*document);
  }
  IReadChannel* channel = document->GetChannel(0);
  ICanvasLink* canvas = GetCanvasView();
  if (!m_templateName.empty()) {
    if (applyTemplate) {
      // The current message is the data file, not the description whose scene was loaded.
      if (channel != nullptr) channel->SetCurrentMessage(m_templateDataPath);
      if (canvas != nullptr) canvas->TakeMessageName(m_templateName);
    }
    // Without the template engine the field data cannot be applied.
    if (!m_messages.applyTemplateData || !m_messages.applyTemplateData()) return 0;
  } else {
    if (applyTemplate) {
      if (channel != nullptr) channel->ClearCurrentSceneName();
      if (canvas != nullptr) canvas->TakeMessageName(path);
    }
    if (m_messages.applyExternalUpdate) m_messages.applyExternalUpdate(path, true);
  }
  if (m_messages.databaseLinkUpdate) m_messages.databaseLinkUpdate(nullptr);
  return 1;
}

// Reads such a file through the document, with the same edit flag and loading mark handling as
// LoadMessage. It finishes with applyTemplate false, so the channel's current message and the
// canvas's message name are not set here.
int CMainFrame::ReadPoponMessage(const std::string& path, IReadDocument* document) {
  if (document == nullptr) return 0;
  ICanvasLink* canvas = GetCanvasView();
  const bool editOnOutput = canvas != nullptr && canvas->IsEditingOnOutput();
  if (canvas != nullptr) canvas->SetEditOnOutput(false);
  m_messageLoading.store(1);
  std::string text;
  bool read = document->ReadPoponFile(path, text);
  // Shown on success as well as failure, since the document may have something to report either
  // way.
  if (!text.empty()) SetStatusText(text);
  if (read && FinishMessageLoad(path, document, false, false) == 0) {
    SetStatusText(Format("Message %s Does Not Read Correctly.", path));
    read = false;
  }
  // FinishMessageLoad has already taken the mark after a good read; this clears it when the file
  // itself failed.
  m_messageLoading.store(0);
  if (read) document->GenerateObjectTextures();
  if (canvas != nullptr) {
    canvas->SetEditOnOutput(editOnOutput);
    canvas->ActivateFrame();
    canvas->SetFocus();
    if (!editOnOutput) canvas->RedrawNow();
  }
  return read ? 1 : 0;
}

// Hands the file to the plugin named inside it. Returns 0 when read, -2 when there is no plugin to
// answer and -1 for other failures, which the caller turns into different texts.
int CMainFrame::ReadPluginMessage(const std::string& path) {
  std::optional<std::filesystem::path> file =
      IsNative(path) ? std::optional(std::filesystem::path(path)) : m_paths.Resolve(path);
  if (!file) return -1;
  try {
    FileStream stream(file->string(), FileStream::read);
    Archive ar(stream, Archive::load);
    WORD skipped = 0, kind = 0;
    // The kind is the second word, as in GetMessageKind, and the plugin's name follows it. The
    // order of these reads is the file's layout.
    ar >> skipped >> kind;
    if (kind != kKindPlugin) return -1;
    std::string progId;
    ar >> progId;
    if (progId.empty()) return -1;
    if (!m_messages.pluginRead) return -2;
    std::optional<int> answer = m_messages.pluginRead(progId, path);
    if (!answer) return -2;
    // An answer of 1 is the plugin's success; any other answer counts as a bad file.
    return *answer == 1 ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int ReportFbxUnsupported() {
  AskUser("FBX Import is not supported in this version of Kesto", "Kesto", MB_OK);
  return 0;
}

}  // namespace kesto
