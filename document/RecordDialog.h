#pragma once
// The "Record Only:" dialog (dialog 347) as a model: which part of the scene or of the system a record
// stores. The window (document/ui/RecordDialogView) shows and edits it; the document reads the result.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace kesto {

class IRecordPlugin;

enum RecordKind : int32_t {
  kRecordAllText = 0,
  kRecordCursorToEnd = 1,
  kRecordCurrentRow = 2,
  kRecordObject = 3,
  kRecordSceneEffects = 4,
  kRecordClip = 5,
  kRecordClocks = 6,
  kRecordMacros = 7,
  kRecordMultiFx = 8,
  kRecordPlaylist = 9,
  kRecordSceneTree = 10,
  kRecordSqueezeback = 11,
  kRecordVideoMixer = 12,
  kRecordPlugin1 = 13,
  kRecordPlugin6 = 18,
  kRecordTemplateData = 19,
  kRecordDefaultEffects = 20,
  kRecordWithOptions = 21,
  kRecordKindCount = 22,
};

struct RecordKindInfo {
  int32_t controlId;
  const char* label;
};

// The radio button and label of each kind.
const std::array<RecordKindInfo, kRecordKindCount>& RecordKinds();

// The option controls, enabled exactly for kind 21, in their table order.
inline constexpr std::array<int32_t, 8> kRecordOptionControls{4202, 4207, 4206, 4209, 4203, 4208, 4200, 4201};
inline constexpr int32_t kRecordPluginLabelBase = 4562;

class CCtrlRecordDlg {
public:
  static constexpr int32_t kPluginSlots = 6;
  static constexpr const char* kCaption = "Record Only:";

  CCtrlRecordDlg();

  // The kind chosen at the last OK since start-up (0 at first).
  static int32_t GetLastKind();
  static void ResetLastKind();

  static int32_t KindToControlId(int32_t kind);

  void SetKindEnabled(int32_t kind, bool enable);
  // The kind's radio is enabled (by request; every kind is enabled unless disabled).
  bool IsKindEnabled(int32_t kind) const;
  // Plug-in slots: a plug-in's radio is enabled only when it has "OnRecord".
  bool AddPlugin(IRecordPlugin* plugin);
  IRecordPlugin* GetPlugin(int32_t slot) const;
  IRecordPlugin* GetSelectedPlugin() const;
  void SetCaptionNumber(int32_t number);
  const std::string& GetCaption() const { return m_caption; }

  int32_t GetKind() const { return m_kind; }
  // A radio of kinds 0 to 20 leaves the options; kind 21 takes them.
  void SelectKind(int32_t kind) { m_kind = kind; }
  bool AreOptionsEnabled() const { return m_kind == kRecordWithOptions; }

  // ---- the option controls ----
  bool previewCheck = false;
  bool embeddedMacroCheck = false;
  bool saveNameOnly = true;
  int32_t endOrSpecific = 0;  // 0 "E&nd Frame", 1 "Specific Fr&ame"
  int32_t previewFrame = 0;   // the timecode control's frame; -1 = none
  std::string macroText;      // the edit box
  std::string selectedMacro;  // the combo box's selection; empty = none

  // The edits of the controls that choose kind 21 as they change.
  void OnPreviewCheck(bool checked);
  void OnEmbeddedMacroCheck(bool checked);
  void OnEndOrSpecific(int32_t choice);
  void OnMacroChosen(const std::string& name, const std::string& fullText);
  void OnMacroTextEdited(const std::string& text);

  // Applies the scene's on-read macro as the dialog opens (names are the combo box's entries).
  void TakeInitialMacro(const std::string& text, const std::string& comboMatch, const std::string& matchText);

  // OK: remembers the kind; the results below are set.
  void OnOK();
  int32_t GetResultPreviewFrame() const { return m_resultPreview; }
  const std::string& GetResultMacro() const { return m_resultMacro; }

private:
  int32_t m_kind;
  std::map<int32_t, bool> m_enables;
  std::map<int32_t, IRecordPlugin*> m_plugins;
  std::string m_caption;
  int32_t m_resultPreview = -1;
  std::string m_resultMacro;
};

}  // namespace kesto
