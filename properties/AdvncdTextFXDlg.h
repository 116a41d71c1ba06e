#pragma once
// The list side of the "Advanced Text Effects" dialog: the in- and the out-effect being edited, the
// effects the "&Effect" list offers (nine built-in ones, those of the ".tfx" files in the effects
// folder, and custom ones made by changing a listed effect), and the save and recall of ".tfx" files.

#include <map>
#include <string>
#include <vector>

#include "text2d/AdvncdTextFX.h"

namespace kesto {

// What the dialog's editors show of the effect on the page in view.
struct TextEffectControls {
  std::string name;
  int direction = TextEffectRecord::kStatic, offset = 0;
  int blurWidth = 0, blurHeight = 0, fadeRate = 0, kernRate = 0;
  int anchor = TextEffectRecord::kAnchorLeft;
  int rotation = 0, axis = 2;
  bool to = false, from = false, vertical = false, horizontal = false;  // "None" when neither radio
  double scale = 1.0;
  int characterDelay = 0, rowDelay = 0, duration = 0;
  int applyTo = TextEffectRecord::kCurrentRow;
  bool perRow = false;     // "Each Row"
  bool applyToAll = false; // the hidden "Apply to All Elements", kept in step with the radios
};

// The text window, its node and the canvas the dialog works on.
class ITextEffectsTarget {
public:
  virtual ~ITextEffectsTarget() = default;
  // The pair that applies at the window's caret; false when it has none.
  virtual bool ReadEffects(TextEffectRecord& in, TextEffectRecord& out) = 0;
  virtual void WriteEffects(const TextEffectRecord& in, const TextEffectRecord& out, bool outShown) = 0;
  virtual void ClearEffects() = 0;
  // The window's characters are animated by effects.
  virtual bool HasAnimatedElements() const = 0;
  virtual CNode* Node() = 0;
  // The window's caret is in a template field.
  virtual bool OnTemplateField() const { return false; }
  // The row of every character element of the window, in element order.
  virtual std::vector<int> CharacterRows() = 0;
  // The character nodes of the window are rebuilt (on) or switched off.
  virtual void RefreshDependentNodes(bool on) = 0;
  // The node's length changed: the document's views hear it.
  virtual void LengthChanged() = 0;
  virtual bool IsPlaying() const = 0;
  virtual void Stop() = 0;
  virtual void Play() = 0;
  // The previous or next template field becomes the active one; false when there is none.
  virtual bool MoveField(bool next) = 0;
  // The caret goes up or down a row.
  virtual void MoveRow(bool down) = 0;
};

class CAdvncdTextFXDlg {
public:
  static constexpr int kBuiltInCount = 9;

  // `defaultOffset`: 35 at a video width of 720 pixels, 45 otherwise.
  explicit CAdvncdTextFXDlg(int defaultOffset);
  static int DefaultOffsetFor(int videoWidth) { return videoWidth == 720 ? 35 : 45; }
  // The built-in effect of a row 0 to 8: every "keep" field -1 and the defined flag set.
  static TextEffectRecord BuiltIn(int index, int defaultOffset);

  // Empties the list, adds the built-in effects and the effects of every ".tfx" file in the folder.
  void FillList(const std::string& effectsFolder);
  // Adds a record (a changed built-in one as "Custom Effect %d"); the row, selected, or -1 for an
  // empty name.
  int AddRecord(const TextEffectRecord& record);
  // The listed record of a row goes into the shown effect.
  void TakeRow(int row);

  // Writes both records to a ".tfx" file through a temporary sibling; false when it cannot be written.
  bool Save(const std::string& path);
  // Reads both records from a ".tfx" file; a file that cannot be read leaves them as they were.
  bool Recall(const std::string& path);
  // A name the operator typed as a file inside the effects folder; empty when it would leave it.
  static std::string PathInFolder(const std::string& folder, const std::string& name);

  // The scaling code from the radios and checks (to: "To", from: "From"); "Vert." is checked by the
  // dialog when neither check is.
  static int ScalingCode(bool to, bool from, bool& vertical, bool horizontal);
  static void ReadScaling(int code, bool& to, bool& from, bool& vertical, bool& horizontal);

  // The frames one record takes over a window whose character elements lie on the given rows, in
  // element order; a per-row ("Each Row") record may have its duration raised. Only an all-elements
  // record is measured over the rows; others take their duration, an undefined one 0.
  static int EffectLength(TextEffectRecord& record, const std::vector<int>& characterRows);
  // Fits the node to the two effects: a node shorter than both gets their length; a longer one goes
  // back to its opening length (or to their length when it opened shorter); a fit stores the
  // lengths as the records' durations. The node's new length.
  int FitNode(CNode* node, const std::vector<int>& characterRows, int openingLength);
  // "Close": the node gets back the length it had when the dialog opened.
  static void RestoreNode(CNode* node, int openingLength);
  static int NodeLength(const CNode* node);

  // ---- the editors ----
  // The editors' defaults; row 0 is taken.
  void ResetControls();
  // The editors show a defined record (a -1 of a "keep" field keeps the editor's value).
  void LoadControls(const TextEffectRecord& record);
  // The editors go into the shown record, which is then listed (a changed built-in one as custom).
  void StoreControls();
  // The "&Effect" list's selection: its record is shown and goes to the editors.
  void SelectRow(int row);
  // Shows the In (false) or the Out page, storing the editors into the page being left.
  void ShowPage(bool outPage);
  void SetApplyTo(int applyTo);
  const char* DurationLabel() const { return controls.perRow ? "Each Row" : "Entire Effect"; }
  // The window's pair goes to the editors and into the list (the shown one selected).
  void LoadWindowEffects(const TextEffectRecord& windowIn, const TextEffectRecord& windowOut);

  // ---- the window ----
  // Fills the list and reads the window's effects; notes the node's length and the window's flag.
  void Open(ITextEffectsTarget& target, const std::string& effectsFolder);
  // The effects go to the window with the node fitted to them; false when nothing changed.
  bool Apply(ITextEffectsTarget& target);
  // "E&xecute": store, apply and play.
  void Execute(ITextEffectsTarget& target);
  // "Stop" and Esc; true when a play was stopped.
  static bool Stop(ITextEffectsTarget& target);
  // "Close": the node gets back its opening length and the window its nodes of then.
  void Close(ITextEffectsTarget& target);
  // "Clear" after the operator agreed.
  void Clear(ITextEffectsTarget& target);
  // The end of a row (field false) or template field move.
  void Move(ITextEffectsTarget& target, bool field, bool down);
  int OpeningLength() const { return m_openingLength; }

  TextEffectRecord& Shown() { return showOut ? out : in; }
  const std::vector<std::string>& Rows() const { return m_rows; }
  const TextEffectRecord& RowRecord(int row) const { return m_records.at(row); }

  TextEffectRecord in, out;
  bool showOut = false;
  int selectedRow = 0;
  TextEffectControls controls;
  bool allElementsAvailable = true;
  bool templateMode = false;

private:
  // The node takes the length; the page of the effect that ends it shows its duration.
  void SetLengthAndPage(ITextEffectsTarget& target, int length);
  // The length fitting the node to both effects asks for, or -1 when the node keeps its length and
  // the effects' lengths become their durations; `effects` takes the sum of the effects' lengths.
  int FittedLength(int length, const std::vector<int>& characterRows, int openingLength, int& effects);
  int m_defaultOffset;
  int m_nextCustom = 1;
  int m_openingLength = 0;
  bool m_openingAnimated = false;
  std::vector<std::string> m_rows;
  std::map<int, TextEffectRecord> m_records;
};

}  // namespace kesto
