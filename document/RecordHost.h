#pragma once
// What the record commands and the record dialog ask of the program around the document: the asset
// folders, the overwrite check, the record report, the message-number bar, the Zeltrin endpoint, the
// record dialog window and the writers of the parts of the system a record can store on its own.
// Every hook has the answer of a machine without that part (nothing is written there).

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CCtrlRecordDlg;

// A loaded plug-in as the record dialog sees it.
class IRecordPlugin {
public:
  virtual ~IRecordPlugin() = default;
  virtual std::string GetName() const = 0;
  virtual bool HasOnRecord() const = 0;
  // The plug-in writes its data to the path; 1 on success. May throw.
  virtual int32_t OnRecord(const std::string& path) = 0;
};

// One value of a template data message: the text, the field's name and its field number.
struct TemplateFieldValue {
  std::u16string value;
  std::string name;
  std::string fieldNumber;
};

// What the "Save As" dialog chose: the path, the file type (1 message, 11 effect file, other an
// animation export) and the frame range.
struct SaveAsChoice {
  std::string path;
  int32_t typeIndex = 1;
  int32_t firstFrame = -1;
  int32_t lastFrame = -1;
  // The dialog asks for the frames rendered as two fields (the scene's field caches are made first).
  bool fieldRender = false;
};

// A message as the asset browser keeps it: its file and its thumbnail (RGBA, top row first; the longer
// side 90 pixels).
struct BrowserMessageRecord {
  std::string path;
  int32_t thumbnailWidth = 0;
  int32_t thumbnailHeight = 0;
  std::vector<uint8_t> thumbnail;
};

// The result of a record hook that writes one kind.
enum class RecordOutcome { NoWriter, Failed, Written };

class IRecordHost {
public:
  virtual ~IRecordHost() = default;

  // Asset folder of the type ("MESSAGES", "EFFECTS", ...), stored or native form; empty when unknown.
  virtual std::string GetAssetDirectory(const std::string& type) const {
    (void)type;
    return {};
  }
  // The overwrite check of a record target; false when the user or the folder refuses it.
  virtual bool ConfirmSaveTarget(const std::string& path) {
    (void)path;
    return true;
  }
  // Why the last ConfirmSaveTarget refused (a missing folder, a read-only file); empty when the user
  // declined to overwrite.
  virtual std::string SaveTargetRefusal() const { return {}; }
  // "Recorded" (a record) or "Saved" (a save) and the scene tree refresh.
  virtual void ReportRecorded(const std::string& path, bool recorded) {
    (void)path;
    (void)recorded;
  }
  // The "AUTOINCREMENTONSAVE" preference (on without preferences).
  virtual bool GetAutoIncrementMessage() const { return true; }
  // The canvas's message-number bar shows the number again.
  virtual void ShowMessageNumber(int32_t number) { (void)number; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  virtual void ShowWarning(const std::string& text) { ShowMessage(text); }

  // ---- the record dialog ----
  // Shows the dialog modally; true for OK.
  virtual bool RunRecordDialog(CCtrlRecordDlg& dialog) {
    (void)dialog;
    return false;
  }
  // The loaded plug-ins in load order.
  virtual std::vector<IRecordPlugin*> GetRecordPlugins() { return {}; }
  virtual bool HasPlaylistDocument() const { return false; }
  virtual bool HasClipFileView() const { return false; }
  virtual bool HasCanvasView() const { return false; }
  virtual bool HasTemplateFields() const { return false; }
  // The canvas's current frame (the preview frame when the scene's end is its preview).
  virtual int32_t GetCanvasCurrentFrame() const { return 0; }
  // The macro names of the macro combo box and the full text of one.
  virtual std::vector<std::string> GetMacroNames() const { return {}; }
  virtual std::string GetMacroText(const std::string& name) const {
    (void)name;
    return {};
  }
  // The writers of the kinds that belong to other parts of the system (clips 5, clocks 6, macros 7,
  // playlists 9, squeezeback 11).
  virtual RecordOutcome RecordKind(int32_t kind, const std::string& path) {
    (void)kind;
    (void)path;
    return RecordOutcome::NoWriter;
  }

  // Renders the channel's current frame into the record's thumbnail (the channel's raster, 720 x 486
  // without one, the longer side scaled to 90 pixels); false without a canvas.
  virtual bool RenderThumbnail(BrowserMessageRecord& record) {
    (void)record;
    return false;
  }

  // ---- text and template data ----
  // The text engine copies the current text window's text (0 all, 1 caret to end, 2 current row) to
  // the path; false when there is no text window.
  virtual bool RecordTextSelection(int32_t scope, const std::string& path) {
    (void)scope;
    (void)path;
    return false;
  }
  // The canvas's template fields, in field order.
  virtual std::vector<TemplateFieldValue> GetTemplateFields() { return {}; }
  // The Zeltrin "Unicode I/O" setting.
  virtual bool IsZeltrinUnicode() const { return false; }
  // Points the endpoint's message folder at the description's folder unless it is there already.
  virtual void PrepareZeltrinMessageFolder(const std::string& descriptionName) { (void)descriptionName; }
  // Runs a line on the Zeltrin endpoint as if received; 0 on success, -1 without an endpoint.
  virtual int32_t ExecuteZeltrinLine(const std::string& line) {
    (void)line;
    return -1;
  }
  virtual int32_t ExecuteZeltrinLineWide(const std::u16string& line) {
    (void)line;
    return -1;
  }

  // ---- files ----
  // A file dialog of the main window; empty when cancelled.
  virtual std::string ChooseKeyframeFile(bool save, const std::string& folder) {
    (void)save;
    (void)folder;
    return {};
  }
  // The save-animation dialog of "Save As": false when cancelled.
  virtual bool ChooseSaveAs(SaveAsChoice& choice) {
    (void)choice;
    return false;
  }
  // The dialog's animation export of the chosen path; false when it failed.
  virtual bool ExportAnimation(const SaveAsChoice& choice) {
    (void)choice;
    return false;
  }
  virtual bool IsReadOnly(const std::string& path) const {
    (void)path;
    return false;
  }
  // The canvas draws at once (after "Save As").
  virtual void RedrawCanvasNow() {}
  // An effect file was applied: the channel's animation length follows and the canvas repaints.
  virtual void EffectsApplied() {}
  // The channels reload their default cut transitions from the registry.
  virtual void ReloadCutEffects() {}
  // The canvas frame's effects bar lists the EFFECTS folder again.
  virtual void RefreshEffectsList() {}
};

}  // namespace kesto

namespace kesto {

// The number of a file's base name when it is all digits ("C:\M\00000012.kst" -> 12); -1 otherwise.
int32_t RecordFileNumber(const std::string& path);

// The Zeltrin template-data line "W\data\description\v1\v2...\\" CR LF, the values in list order up to
// the first whose field number is empty or "-1" (an empty value is sent as " "). A value holding a
// backslash, CR, LF or STX would shift the fields or end the command: the line is refused then (false,
// with the field's name in `refused`).
bool BuildTemplateDataLine(int32_t dataNumber, int32_t descriptionNumber, const std::vector<TemplateFieldValue>& values,
                           std::u16string& line, std::string* refused);

}  // namespace kesto

namespace kesto {
// A default-effects file's registry text reduced to the "CutEffects" key and the value names of the
// default cut transitions; empty when it holds no such section.
std::string FilterCutEffectsText(const std::string& text);
}  // namespace kesto
