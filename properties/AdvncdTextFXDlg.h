#pragma once
// The list side of the "Advanced Text Effects" dialog: the in- and the out-effect being edited, the
// effects the "&Effect" list offers (nine built-in ones, those of the ".tfx" files in the effects
// folder, and custom ones made by changing a listed effect), and the save and recall of ".tfx" files.

#include <map>
#include <string>
#include <vector>

#include "text2d/AdvncdTextFX.h"

namespace kesto {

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

  TextEffectRecord& Shown() { return showOut ? out : in; }
  const std::vector<std::string>& Rows() const { return m_rows; }
  const TextEffectRecord& RowRecord(int row) const { return m_records.at(row); }

  TextEffectRecord in, out;
  bool showOut = false;
  int selectedRow = 0;

private:
  int m_defaultOffset;
  int m_nextCustom = 1;
  std::vector<std::string> m_rows;
  std::map<int, TextEffectRecord> m_records;
};

}  // namespace kesto
