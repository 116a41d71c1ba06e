// Record: the scene of the current channel stored as a numbered message, or one part of it through the
// "Record Only:" dialog.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "document/RecordDialog.h"
#include "document/TimelineDoc.h"
#include "platform/Paths.h"
#include "platform/SafeSave.h"
#include "platform/TextCodec.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr const char* kStopAnimationText = "Please stop the animation before saving it to file";
constexpr const char* kCannotSaveText = "Cannot save Kesto file";
constexpr const char* kNotSupportedText = "Option not supported";
constexpr const char* kNoWriterText = "Not recorded: this kind cannot be recorded on this machine";

// Lets the path builders in document:: ask the record host for asset folders. It keeps only a
// reference, so the host must outlive it; here it is used as a temporary within one call.
class HostFolders : public document::AssetDirectories {
public:
  explicit HostFolders(const IRecordHost& host) : m_host(host) {}
  std::string GetAssetDirectory(std::string_view type) const override {
    return m_host.GetAssetDirectory(std::string(type));
  }

private:
  const IRecordHost& m_host;
};

// The pattern must hold exactly one %s. Results longer than 1023 characters are cut off.
std::string Format(const char* pattern, const std::string& text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, pattern, text.c_str());
  return buffer;
}

}  // namespace

// Gives the number a file title spells, or -1 when the title is empty, longer than nine characters
// or holds anything but digits. A title of "00000123" gives 123. The limit of nine keeps the
// largest result at 999999999, which fits int32_t, so stol cannot overflow.
int32_t RecordFileNumber(const std::string& path) {
  const std::string title = Paths::FileTitle(path);
  if (title.empty() || title.size() > 9) return -1;
  for (char c : title)
    if (c < '0' || c > '9') return -1;
  return int32_t(std::stol(title));
}

bool BuildTemplateDataLine(int32_t dataNumber, int32_t descriptionNumber, const std::vector<TemplateFieldValue>& values,
                           std::u16string& line, std::string* refused) {
  line = Utf8ToUtf16("W\\" + std::to_string(dataNumber) + "\\" + std::to_string(descriptionNumber));
  for (const TemplateFieldValue& value : values) {
    // The first field with an empty number or "-1" ends the list; fields after it are neither
    // written nor checked.
    if (value.fieldNumber.empty() || value.fieldNumber == "-1") break;
    for (char16_t c : value.value) {
      // The backslash separates fields and the line break ends the line, so either one inside a
      // value would change how the line divides.
      if (c == u'\\' || c == u'\r' || c == u'\n' || c == 0x02) {
        if (refused) *refused = value.name;
        line.clear();
        return false;
      }
    }
    line += u'\\';
    // An empty value becomes one space, which keeps its place in the order and leaves the double
    // backslash to the end of the line alone.
    line += value.value.empty() ? std::u16string(u" ") : value.value;
  }
  line += u"\\\\\r\n";
  return true;
}

std::string CTimelineDoc::FormatAssetPath(int32_t number, const std::string& assetType,
                                          const std::string& extension) const {
  return document::FormatMessagePath(number, HostFolders(*m_recordHost), assetType, extension);
}

std::string CTimelineDoc::GetCurrentMessagePath() const {
  return document::BuildMessagePath(m_messageNumber, HostFolders(*m_recordHost), ".kst");
}

// The capture runs only once the scene is on file: either the caller says it was saved already, or
// the save here succeeded.
bool CTimelineDoc::SaveAndCaptureThumbnail(bool alreadySaved, const std::function<void()>& capture) {
  if (!alreadySaved && !OnSaveDocument(GetCurrentMessagePath())) {
    m_host->ShowMessage("Cannot save Kesto file");
    return false;
  }
  if (capture) capture();
  return true;
}

// Returns 1 when the message was saved or saving was skipped, and 0 when the user declined or the
// save failed. The output confirmed becomes 1 only if the question was asked and the save then
// succeeded; it is zeroed first so that early returns leave it at 0.
int32_t CTimelineDoc::SaveMessageForBrowser(BrowserMessageRecord& record, bool confirm, int32_t* confirmed,
                                             bool skipSave) {
  IRecordHost& host = *m_recordHost;
  if (confirmed) *confirmed = 0;
  m_restartNumberEntry = 1;
  if (!skipSave) {
    if (confirm && !host.ConfirmSaveTarget(record.path)) return 0;
    if (!OnSaveDocument(record.path)) {
      host.ShowMessage(kCannotSaveText);
      return 0;
    }
    if (confirm && confirmed) *confirmed = 1;
  }
  host.RenderThumbnail(record);
  int32_t number = m_messageNumber;
  // The number comes from the document, not from record.path, and one outside the valid range is
  // shown as 0.
  if (number < 0 || number > document::kMaxMessageNumber) number = 0;
  SetActiveSceneMessageNumber(number);
  host.ShowMessageNumber(number);
  return 1;
}

// The result says whether the id belongs to this handler, not whether the recording succeeded.
// Only the two commands without options write a macro line.
bool CTimelineDoc::OnRecordCommand(uint32_t id) {
  switch (id) {
    case kCmdRecord:
      // The number line must precede the Record line so that a replay selects the message first.
      // The flag is cleared afterwards, so further Records repeat the number only once it has been
      // set again.
      if (m_numberEcho) RecordMacro("Kesto.Message " + std::to_string(m_messageNumber) + "\r\n");
      RecordMacro("Kesto.Record\r\n");
      RecordMessage(0);
      m_numberEcho = false;
      return true;
    case kCmdAltRecord:
      RecordMacro("Kesto.AltRecord\r\n");
      RecordMessage(kRecordFlagDocumentPath);
      return true;
    case kCmdRecordWithOptions: RecordMessage(kRecordFlagOptions); return true;
    case kCmdAltRecordWithOptions: RecordMessage(kRecordFlagOptions | kRecordFlagDocumentPath); return true;
    default: return false;
  }
}

// Settles the target path, records, then updates the document's name and message number. True does
// not mean that something was written: a missing scene, a running animation and an unfinished
// options dialog return it too. False is kept for a failed save or a target that was refused with
// a reason.
bool CTimelineDoc::RecordMessage(int32_t flags) {
  IRecordHost& host = *m_recordHost;
  CFrameBuffer* channel = GetCurrentChannel();
  CSceneGraph* graph = channel ? channel->GetSceneGraph() : nullptr;
  if (graph == nullptr) return true;
  if (graph->IsPlaying(false, false)) {
    host.ShowMessage(kStopAnimationText);
    return true;
  }
  const bool withOptions = (flags & kRecordFlagOptions) != 0;
  const bool atDocument = (flags & kRecordFlagDocumentPath) != 0;
  // A document named after its channel ("Untitled") has no file of its own: only a path with a folder is one.
  m_recordTarget.clear();
  if (atDocument && !Paths::Directory(m_pathName).empty() && m_pathName.find_first_of("\\/") != std::string::npos)
    m_recordTarget = m_pathName;
  // An empty target means there is no document path to use, so the numbered message path is taken.
  // With options the overwrite question is left to RecordWithOptions, because the chosen kind may
  // still change the path.
  if (m_recordTarget.empty()) {
    m_recordTarget = GetCurrentMessagePath();
    if (!withOptions && !host.ConfirmSaveTarget(m_recordTarget)) {
      // A declined overwrite is the user's choice; a folder or file that refuses the save is a failure.
      m_lastSaveError = host.SaveTargetRefusal();
      return m_lastSaveError.empty();
    }
  }
  m_restartNumberEntry = 1;

  if (withOptions) {
    if (!RecordWithOptions(atDocument)) return true;
  } else {
    // A scene with a base name is first tried as template data. Success returns at once, since
    // RecordTemplateData has by then set the path name and must keep the base name that the code
    // below would clear.
    if (atDocument && !channel->GetSceneBaseName().empty() && RecordTemplateData()) {
      host.ReportRecorded(m_recordTarget, true);
      return true;
    }
    if (!OnSaveDocument(m_recordTarget)) {
      host.ShowMessage(kCannotSaveText);
      return false;
    }
  }
  host.ReportRecorded(m_recordTarget, true);
  // With options the path may belong to an effect, clip or playlist file, which must not become
  // the document's name. The kinds that do rename the document call SetPathName themselves.
  if (!withOptions) {
    SetPathName(m_recordTarget, true);
    channel->ClearSceneBaseName();
  }
  if (atDocument) return true;
  if (host.GetAutoIncrementMessage()) {
    int32_t number = m_messageNumber + 1;
    // Numbering wraps: recording at kMaxMessageNumber moves on to 0. Records to the document path
    // have returned above and never advance the number.
    if (number > document::kMaxMessageNumber || number < 0) number = 0;
    SetActiveSceneMessageNumber(number);
    host.ShowMessageNumber(number);
  }
  return true;
}

// Runs the dialog and hands the chosen kind to its writer. RecordMessage must have set
// m_recordTarget beforehand, as several kinds write straight to it while others replace it with an
// asset path. False, for a cancelled dialog, a declined overwrite or a failed write, keeps the
// caller from reporting a recording or advancing the number.
bool CTimelineDoc::RecordWithOptions(bool atDocumentPath) {
  IRecordHost& host = *m_recordHost;
  CCtrlRecordDlg dialog;
  CFrameBuffer* channel = GetCurrentChannel();
  CSceneGraph* graph = channel ? channel->GetSceneGraph() : nullptr;

  // Kinds whose view, document or channel is absent are switched off before the dialog opens.
  if (!host.HasPlaylistDocument()) dialog.SetKindEnabled(kRecordPlaylist, false);
  dialog.SetKindEnabled(kRecordMultiFx, false);
  dialog.SetKindEnabled(kRecordVideoMixer, false);
  if (!host.HasClipFileView()) dialog.SetKindEnabled(kRecordClip, false);
  if (!(host.HasCanvasView() && graph && host.HasTemplateFields())) dialog.SetKindEnabled(kRecordTemplateData, false);
  if (!host.HasCanvasView()) dialog.SetKindEnabled(kRecordWithOptions, false);
  dialog.SetKindEnabled(kRecordSqueezeback, m_channels && m_channels->NextChannelNumberForBoard(-1) >= 0);
  dialog.SetKindEnabled(kRecordSceneTree, channel && channel->GetOutputSceneManager() != nullptr);
  // Adding stops at the first plugin the dialog does not take, so those after it are not offered.
  for (IRecordPlugin* plugin : host.GetRecordPlugins())
    if (!dialog.AddPlugin(plugin)) break;

  if (graph) {
    bool found = false;
    bool usedEnd = false;
    dialog.previewFrame = graph->GetPreviewFrame(&found, &usedEnd);
    dialog.previewCheck = found;
    // A preview frame that differs from the last out frame is kept as a specific one. If the two
    // agree and there is a canvas view, its current frame is filled in instead.
    if (graph->GetLastOutFrameFiltered(false) != dialog.previewFrame) dialog.endOrSpecific = 1;
    else if (host.HasCanvasView()) dialog.previewFrame = host.GetCanvasCurrentFrame();
    const std::string macro = graph->GetOnReadMacro();
    if (!macro.empty()) {
      std::string match;
      // The scene's macro is looked up by exact name among the host's macros. Without a match the
      // dialog still gets the scene's own string, with an empty match and empty text.
      for (const std::string& name : host.GetMacroNames())
        if (name == macro) match = name;
      dialog.TakeInitialMacro(macro, match, match.empty() ? std::string() : host.GetMacroText(match));
    }
  }
  int32_t number = m_messageNumber;
  if (atDocumentPath) {
    dialog.SelectKind(channel && !channel->GetSceneBaseName().empty() ? kRecordTemplateData : kRecordWithOptions);
    // A numeric document file supplies the number for the caption and asset paths; a name with
    // letters yields -1 and leaves the message number in force.
    const int32_t fileNumber = RecordFileNumber(m_recordTarget);
    if (fileNumber >= 0) number = fileNumber;
  }
  dialog.SetCaptionNumber(number);
  if (!host.RunRecordDialog(dialog)) return false;

  const int32_t kind = dialog.GetKind();
  auto confirm = [&](const std::string& path) { return host.ConfirmSaveTarget(path); };
  switch (kind) {
    case kRecordAllText:
    case kRecordCursorToEnd:
    case kRecordCurrentRow: RecordTextSelection(kind); return true;
    case kRecordObject: {
      m_recordTarget = FormatAssetPath(number, "EFFECTS", ".kyf");
      if (!confirm(m_recordTarget)) return false;
      return SaveKeyframeFile(m_recordTarget);
    }
    case kRecordSceneEffects: {
      m_recordTarget = FormatAssetPath(number, "EFFECTS", ".efx");
      if (!confirm(m_recordTarget)) return false;
      SerializeEffectFile(m_recordTarget, false);
      return true;
    }
    case kRecordClip:
    case kRecordPlaylist:
    case kRecordClocks:
    case kRecordMacros:
    case kRecordSqueezeback: {
      // Clips and playlists get their own folder and extension; the other kinds in this group keep
      // the path RecordMessage chose.
      if (kind == kRecordClip) m_recordTarget = FormatAssetPath(number, "CLIP FILES", ".ccf");
      if (kind == kRecordPlaylist) m_recordTarget = FormatAssetPath(number, "PLAYLISTS", ".ply");
      if (!confirm(m_recordTarget)) return false;
      // Only Written counts as recorded. NoWriter also gets a message here, because the host has
      // nothing to write that kind with.
      const RecordOutcome outcome = host.RecordKind(kind, m_recordTarget);
      if (outcome == RecordOutcome::NoWriter) host.ShowMessage(kNoWriterText);
      return outcome == RecordOutcome::Written;
    }
    case kRecordSceneTree: {
      CSceneManager* manager = channel ? channel->GetCanvasSceneManager() : nullptr;
      if (manager == nullptr) return false;
      if (!confirm(m_recordTarget)) return false;
      return manager->SaveSceneList(m_recordTarget) > 0;
    }
    case kRecordTemplateData: return RecordTemplateData();
    case kRecordDefaultEffects:
      if (!confirm(m_recordTarget)) return false;
      return SaveDefaultEffects(m_recordTarget);
    case kRecordWithOptions: {
      if (!confirm(m_recordTarget)) return false;
      // The preview frame and macro go into the graph before the save, so the scene already
      // carries them when it is written.
      if (graph) {
        graph->SetPreviewFrame(dialog.GetResultPreviewFrame());
        graph->SetOnReadMacro(dialog.GetResultMacro(), false);
      }
      if (!OnSaveDocument(m_recordTarget)) {
        host.ShowMessage(Format("Cannot record to %s", m_recordTarget));
        return false;
      }
      SetPathName(m_recordTarget, true);
      return true;
    }
    default:
      if (kind >= kRecordPlugin1 && kind <= kRecordPlugin6) {
        IRecordPlugin* plugin = dialog.GetSelectedPlugin();
        if (plugin == nullptr || !confirm(m_recordTarget)) return false;
        // Plugins may throw anything, so the catch takes every type and turns it into a message. A
        // normal return counts as success only if it is 1.
        try {
          return plugin->OnRecord(m_recordTarget) == 1;
        } catch (...) {
          char text[1024];
          std::snprintf(text, sizeof text, "Plugin \"%s\" reported unknown error recording \"%s\"",
                        plugin->GetName().c_str(), m_recordTarget.c_str());
          host.ShowMessage(text);
          return false;
        }
      }
      host.ShowMessage(kNotSupportedText);
      return false;
  }
}

// Ties a data message to its description message. The description number comes from the scene's
// base name, or from the current message name if that is empty; the data number comes from
// m_recordTarget. Both must be numeric, and the document's names change only after the host has
// accepted the line.
bool CTimelineDoc::RecordTemplateData() {
  IRecordHost& host = *m_recordHost;
  CFrameBuffer* channel = GetCurrentChannel();
  if (channel == nullptr) return false;
  std::string description = channel->GetSceneBaseName();
  if (description.empty()) description = channel->GetCurrentMessageName();
  const int32_t descriptionNumber = RecordFileNumber(description);
  if (descriptionNumber < 0) {
    host.ShowMessage("Template Description Message must first be saved at numeric address");
    return false;
  }
  const int32_t dataNumber = RecordFileNumber(m_recordTarget);
  if (dataNumber < 0) {
    host.ShowMessage("Template Data Message must have numeric address");
    return false;
  }
  const std::vector<TemplateFieldValue> values = host.GetTemplateFields();
  if (values.empty()) return false;
  std::u16string line;
  std::string refused;
  // Refused values stop here, before the host prepares a folder or executes anything.
  if (!BuildTemplateDataLine(dataNumber, descriptionNumber, values, line, &refused)) {
    host.ShowMessage("Template field \"" + refused + "\" holds a backslash or a line break and cannot be recorded");
    return false;
  }
  host.PrepareZeltrinMessageFolder(description);
  // Zero is the success code. The line goes out as UTF-16 or is converted to UTF-8, depending on
  // the host's mode.
  const int32_t result =
      host.IsZeltrinUnicode() ? host.ExecuteZeltrinLineWide(line) : host.ExecuteZeltrinLine(Utf16ToUtf8(line));
  if (result != 0) {
    host.ShowWarning("Template Data Message did not save properly");
    return false;
  }
  // Keeping the base name makes the next Alt record of this scene try template data again; a plain
  // save of the whole scene clears it.
  channel->SetSceneBaseName(description);
  SetPathName(m_recordTarget, true);
  return true;
}

// Scope 0 takes the whole text, 1 runs to the end and 2 takes one row; other values are rejected.
// Without a text window the host does the recording.
bool CTimelineDoc::RecordTextSelection(int32_t scope) {
  if (scope < 0 || scope > 2) return false;
  CWindow2D* window = CurrentTextWindow();
  if (window == nullptr) return m_recordHost->RecordTextSelection(scope, m_recordTarget);
  CVelmar2dCGWnd& engine = window->Engine();
  CLegacyRowBased* text = engine.DLObject().Elements().GetTextRegionPtr(0);
  if (text == nullptr) return false;
  // The caret's place is kept; the selection is the record's own and goes again afterwards.
  const auto caret = text->Caret();
  text->ClearSelection();
  switch (scope) {
    case 0: text->SelectAll(); break;
    case 1: text->SelectToEnd(); break;
    default: text->SelectRow(); break;
  }
  bool written = false;
  try {
    const std::string file = ResolvePath(m_recordTarget);
    if (!file.empty()) {
      // The copy is written to the temporary path, and Commit follows only when OnEditCopy reports
      // success.
      SafeSave save(file);
      if (engine.OnEditCopy(save.TemporaryPath().string())) {
        save.Commit();
        written = true;
      }
    }
  } catch (const std::exception& e) {
    // Catching the exception here lets the code below still drop the selection and restore the
    // caret.
    m_host->ShowMessage(e.what());
  }
  text->ClearSelection();
  text->SetCaretPos(caret);
  engine.m_bRedrawRequest = true;
  return written;
}

}  // namespace kesto
