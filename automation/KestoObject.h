#pragma once
// The root of the automation object model: the object scripts know as "Kesto", that each plug-in
// receives when it is initialised and that outside automation clients create by name. Every creator
// gets its own; instances share nothing beyond the program they reach. Its name prefix qualifies the
// namespaces this instance registers.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace kesto {

// The names outside clients create the application object by.
constexpr const char* kApplicationProgId = "Kesto.KestoServer";
constexpr const char* kApplicationProgIdVersion = "Kesto.KestoServer.1";

class CKestoObject : public DispatchObject {
public:
  CKestoObject() = default;

  // Blanks trimmed at both ends, then "::" appended unless the text ends with it.
  void SetPrefix(const std::string& prefix);
  const std::string& GetPrefix() const { return m_prefix; }
  // A namespace without "::" lives in this instance's space: prefix + name.
  std::string QualifyNamespace(const std::string& name) const;
  // Left by the XML scene update.
  void SetXmlError(int32_t code, std::string text) {
    m_xmlErrorCode = code;
    m_xmlErrorText = std::move(text);
  }

  // The members, by their member names.
  void SetStatus(const DispatchArgs& args, const Variant& value);
  Variant GetActiveCanvas(const DispatchArgs& args);
  Variant Wait(const DispatchArgs& args);
  Variant ZltCommand(const DispatchArgs& args);
  Variant ExecuteMacro(const DispatchArgs& args);
  Variant ExecuteEmbeddedMacro(const DispatchArgs& args);
  Variant RegisterMenuItem(const DispatchArgs& args);
  Variant RegisterObject(const DispatchArgs& args);
  Variant RegisterObjectEventHandler(const DispatchArgs& args);
  Variant RegisterObjectProperty(const DispatchArgs& args);
  Variant RegisterObjectPropertyEditor(const DispatchArgs& args);
  Variant GetCustomProperties(const DispatchArgs& args);
  Variant GetNamespace(const DispatchArgs& args);
  Variant GetFontNames(const DispatchArgs& args);
  // 0 without a main frame, 1 with one but no canvas view, 3 with both.
  Variant GetStartUpStatus(const DispatchArgs& args);
  // Plug-in windows: opens or finds one by title (its frame handle), and the control of one by handle.
  // The asset browser: its data sources, the font data source its window shows, and opening it.
  Variant Browsers(const DispatchArgs& args);
  Variant FontBrowser(const DispatchArgs& args);
  Variant OpenBrowser(const DispatchArgs& args);
  Variant MDIFrame(const DispatchArgs& args);
  Variant MDIFrameControl(const DispatchArgs& args);
  Variant GetFontBar(const DispatchArgs& args);
  Variant GetPalettes(const DispatchArgs& args);
  Variant Version(const DispatchArgs& args);
  Variant GetNamespaceCount(const DispatchArgs& args);
  Variant SetCGPlugin(const DispatchArgs& args);
  Variant GL(const DispatchArgs& args);
  Variant GetPreferences(const DispatchArgs& args);
  // Changes a scene from one XML document: kind 1 the text, kind 2 a local file path or URL.
  Variant XMLUpdate(const DispatchArgs& args);
  Variant XMLError(const DispatchArgs& args);
  Variant XMLErrorString(const DispatchArgs& args);

  // Channels, playout, devices and playlists.
  Variant GetActiveFrameBuffer(const DispatchArgs& args);
  void SetActiveFrameBuffer(const DispatchArgs& args, const Variant& value);
  Variant GetFrameBuffers(const DispatchArgs& args);
  Variant FrameBuffer(const DispatchArgs& args);
  Variant FrameBufferScene(const DispatchArgs& args);
  Variant GetScene(const DispatchArgs& args);
  void SetPropertyManager(const DispatchArgs& args, const Variant& value);
  Variant TransferView(const DispatchArgs& args);
  Variant FrameBufferPlaying(const DispatchArgs& args);
  Variant WaitForNextFrame(const DispatchArgs& args);
  Variant FrameBufferPlayingHw(const DispatchArgs& args);
  Variant GetPlayListPlaying(const DispatchArgs& args);
  Variant SetupChannel(const DispatchArgs& args);
  Variant GetFrameRate(const DispatchArgs& args);
  void SetFrameRate(const DispatchArgs& args, const Variant& value);
  Variant VideoCapture(const DispatchArgs& args);
  Variant ConfigureHw(const DispatchArgs& args);
  Variant ExecuteSabrCommand(const DispatchArgs& args);
  Variant TriggerGPI(const DispatchArgs& args);
  Variant IsDeviceAvailable(const DispatchArgs& args);
  Variant OpenPlaylist(const DispatchArgs& args);
  Variant ActivePlaylist(const DispatchArgs& args);
  Variant CreatePlaylist(const DispatchArgs& args);
  Variant CreateCustomPlaylist(const DispatchArgs& args);
  Variant AcquirePlaylistCS(const DispatchArgs& args);
  Variant ReleasePlaylistCS(const DispatchArgs& args);
  Variant GetPlaylistLock(const DispatchArgs& args);
  Variant GetNextIDForCS(const DispatchArgs& args);

  // Messages, files and document data (KestoMessages.cpp).
  Variant Open(const DispatchArgs& args);
  Variant FileSelect(const DispatchArgs& args);
  Variant Record(const DispatchArgs& args);
  Variant AltRecord(const DispatchArgs& args);
  Variant CtrlRecord(const DispatchArgs& args);
  Variant Read(const DispatchArgs& args);
  Variant ReadNext(const DispatchArgs& args);
  Variant ReadPrev(const DispatchArgs& args);
  Variant GetMessage(const DispatchArgs& args);
  void SetMessage(const DispatchArgs& args, const Variant& value);
  Variant GetMessagePath(const DispatchArgs& args);
  void SetMessagePath(const DispatchArgs& args, const Variant& value);
  Variant MessageType(const DispatchArgs& args);
  Variant GetMessageGUID(const DispatchArgs& args);
  void SetMessageGUID(const DispatchArgs& args, const Variant& value);
  Variant GetMessageData(const DispatchArgs& args);
  Variant WriteMessageData(const DispatchArgs& args);
  Variant SetMessageData(const DispatchArgs& args);
  Variant ReadMorvent(const DispatchArgs& args);
  Variant CloseWindow(const DispatchArgs& args);
  Variant GetLastCGRead(const DispatchArgs& args);
  void SetLastCGRead(const DispatchArgs& args, const Variant& value);
  Variant GetComponents(const DispatchArgs& args);
  Variant FontKey(const DispatchArgs& args);
  Variant ColorKey(const DispatchArgs& args);
  Variant ActivateFrame(const DispatchArgs& args);

  // Serialized sections of files (automation/SerializedMembers.cpp).
  Variant SaveSerialized(const DispatchArgs& args);
  Variant GetSerialized(const DispatchArgs& args);
  Variant HasSerialized(const DispatchArgs& args);
  // The custom-property registry's namespaces, by index, and the clearing of its definitions.
  Variant UnregisterAll(const DispatchArgs& args);

  // Plug-ins and further members (KestoApplicationMembers.cpp).
  Variant Plugins(const DispatchArgs& args);
  Variant SaveAs(const DispatchArgs& args);
  Variant ShowInBrowser(const DispatchArgs& args);
  Variant Image(const DispatchArgs& args);
  Variant DrawList(const DispatchArgs& args);
  Variant GetFileSaveAddsToBrowser(const DispatchArgs& args);
  void SetFileSaveAddsToBrowser(const DispatchArgs& args, const Variant& value);
  // Windows, modes and settings.
  Variant GetAdvancedMode(const DispatchArgs& args);
  void SetAdvancedMode(const DispatchArgs& args, const Variant& value);
  Variant GetAdvancedModeSave(const DispatchArgs& args);
  Variant RunAdvancedMode(const DispatchArgs& args);
  Variant BasicModeSize(const DispatchArgs& args);
  Variant InputLangChange(const DispatchArgs& args);
  void SetClientHWND(const DispatchArgs& args, const Variant& value);
  Variant GetUnicodeOnly(const DispatchArgs& args);
  void SetUnicodeOnly(const DispatchArgs& args, const Variant& value);
  Variant GetComplexScripting(const DispatchArgs& args);
  void SetComplexScripting(const DispatchArgs& args, const Variant& value);
  Variant GetDigitSubstitution(const DispatchArgs& args);
  void SetDigitSubstitution(const DispatchArgs& args, const Variant& value);
  Variant GetRTLMode(const DispatchArgs& args);
  void SetRTLMode(const DispatchArgs& args, const Variant& value);
  Variant GetLoggingMode(const DispatchArgs& args);
  void SetLoggingMode(const DispatchArgs& args, const Variant& value);
  Variant LogFile(const DispatchArgs& args);
  Variant GetSupportEmbeddedCommands(const DispatchArgs& args);
  void SetSupportEmbeddedCommands(const DispatchArgs& args, const Variant& value);
  Variant GetProperties(const DispatchArgs& args);
  void SetProperties(const DispatchArgs& args, const Variant& value);
  Variant GetProperty(const DispatchArgs& args);
  Variant SetProperty(const DispatchArgs& args);
  Variant GetRegistry(const DispatchArgs& args);
  Variant SetRegistry(const DispatchArgs& args);

  // Runs a script text the way ExecuteMacro does; its result code.
  static int32_t RunScriptText(const std::string& script);

protected:
  const DispatchTable& Table() const override;

private:
  std::string m_prefix = "::";
  std::string m_xmlErrorText;
  int32_t m_xmlErrorCode = 0;
  Variant m_lastCGRead;
};

// The board output settings SetupChannel changes (channels 1 to 4), as the automation keeps them.
struct BoardConfigRecord;
BoardConfigRecord& SetupChannelSettings();

// The playlist lock queue: owner ids first in, first out; the head holds the playlist (id 1 is the
// playlist's own). Used on the user-interface thread only; the members hand calls from other threads
// there.
class PlaylistLockQueue {
public:
  bool Acquire(int32_t owner);
  // The removed head, 0 when empty; newHead gets the head left (0: none).
  int32_t Release(int32_t* newHead);
  int32_t Head() const;
  size_t Size() const;
  void Clear();
};
PlaylistLockQueue& GetPlaylistLockQueue();

// Makes "Kesto.KestoServer" (and its versioned name) creatable by name; each creation is a new
// application object.
void RegisterApplicationClass();
void UnregisterApplicationClass();

// What CtrlRecord records for its first argument: a text naming template data or a part of the current
// text window; anything else (a scene tree included) goes through the record dialog.
enum class CtrlRecordChoice { TemplateData, AllText, CursorToEnd, CurrentRow, WithOptions };
CtrlRecordChoice ChooseCtrlRecord(const Variant& what);

}  // namespace kesto
