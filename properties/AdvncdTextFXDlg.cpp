/*
 * Keeps an in- and an out-effect, a list of named effects, the editor values and the text window
 * in step. Open fills the list and loads the window's pair. StoreControls then carries editor
 * values into the record of the page in view, and Apply passes both records to the window and fits
 * the node's length to them. AddRecord decides which row a record belongs to and moves the
 * selection while doing so, so callers may have to restore selectedRow. Shown() follows showOut,
 * so editors must be stored before that flag changes.
 */
#include "properties/AdvncdTextFXDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Archive.h"
#include "scene/Node.h"

namespace kesto {
namespace {

// The index of a name is also its list row and its case number in BuiltIn, so all three orders
// must change together.
constexpr const char* kBuiltInNames[CAdvncdTextFXDlg::kBuiltInCount] = {
    "None", "Horizontal Blur", "Vertical Blur", "Drop Down", "Push Up", "Slide Left", "Slide Right", "Kern Left",
    "Kern Right"};

// Reads or writes the pair of records; false (with the records untouched on a read) on any failure.
bool TransferFile(const std::string& path, bool loading, TextEffectRecord& in, TextEffectRecord& out) {
  try {
    FileStream file(path, loading ? FileStream::read : FileStream::write);
    Archive ar(file, loading ? Archive::load : Archive::store);
    if (loading) {
      // Reading goes into copies first: if the second record fails after the first was read, the
      // caller's pair is still whole.
      TextEffectRecord a = in, b = out;
      TextEffectFile::Read(ar, a, b);
      in = a;
      out = b;
    } else {
      TextEffectFile::Write(ar, in, out);
      // Flushed inside the try, so that an exception raised by the last writes also counts as a
      // failure and Save does not rename the temporary over the old file.
      ar.Flush();
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

CAdvncdTextFXDlg::CAdvncdTextFXDlg(int defaultOffset) : m_defaultOffset(defaultOffset) {
  in = BuiltIn(0, defaultOffset);
  out = BuiltIn(0, defaultOffset);
  out.valid = 0;  // a window without effects has no out-effect until the Out page is used
}

// The index has to lie in 0 to 8, since it subscripts the name table without a check.
TextEffectRecord CAdvncdTextFXDlg::BuiltIn(int index, int defaultOffset) {
  TextEffectRecord r;
  r.SetName(kBuiltInNames[index]);
  r.valid = 1;
  // LoadControls skips -1 in the timing and apply-to fields, so picking a built-in effect keeps
  // what the editors already hold there.
  r.characterDelay = r.rowDelay = r.duration = r.applyTo = r.use = r.offsetByRow = -1;
  r.rotation = 0;
  r.rotationAxis = 0;
  r.scale = 1.0;
  switch (index) {
    case 1: r.blurWidth = 50; break;
    case 2: r.blurHeight = 50; break;
    case 3: r.direction = TextEffectRecord::kTopToBottom; r.offset = defaultOffset; break;
    case 4: r.direction = TextEffectRecord::kBottomToTop; r.offset = defaultOffset; break;
    case 5: r.direction = TextEffectRecord::kRightToLeft; r.offset = defaultOffset; break;
    case 6: r.direction = TextEffectRecord::kLeftToRight; r.offset = defaultOffset; break;
    // The anchors of the two kern effects are those of an in-effect. AddRecord and TakeRow swap
    // left and right for rows 7 and 8 when the effect serves as an out-effect.
    case 7:
      r.direction = TextEffectRecord::kRightToLeft;
      r.kernRate = 10;
      r.anchor = TextEffectRecord::kAnchorLeft;
      r.offset = defaultOffset;
      break;
    case 8:
      r.direction = TextEffectRecord::kLeftToRight;
      r.kernRate = 10;
      r.anchor = TextEffectRecord::kAnchorRight;
      r.offset = defaultOffset;
      break;
    default: break;
  }
  return r;
}

void CAdvncdTextFXDlg::FillList(const std::string& effectsFolder) {
  m_rows.clear();
  m_records.clear();
  // The built-in effects must fill rows 0 to 8 before anything else is added, because AddRecord
  // recognises them by row < kBuiltInCount.
  for (int i = 0; i < kBuiltInCount; ++i) {
    m_rows.push_back(kBuiltInNames[i]);
    m_records[i] = BuiltIn(i, m_defaultOffset);
  }
  selectedRow = 0;
  if (effectsFolder.empty()) return;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  // With the error_code overload a folder that cannot be opened yields an empty range, which
  // leaves just the built-in rows.
  for (const auto& entry : std::filesystem::directory_iterator(effectsFolder, error))
    if (entry.path().extension() == TextEffectFile::kExtension) files.push_back(entry.path());
  // Directory order is unspecified. Sorting fixes the order of the rows, and also which file wins
  // when two hold an effect of the same name, as the later one replaces the earlier.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    TextEffectRecord a, b;
    if (!TransferFile(file.string(), true, a, b)) continue;
    if (a.IsValid()) {
      // The use mark tells AddRecord which way round to compare the kern anchors: 0 for an
      // in-effect, 1 for an out-effect.
      a.use = 0;
      AddRecord(a);
    }
    if (b.IsValid()) {
      b.use = 1;
      AddRecord(b);
    }
  }
  // AddRecord selected the rows it added, so the selection goes back to "None".
  selectedRow = 0;
}

// Looks the record up by name: a new name gets a row at the end, a known one is compared or
// replaced. The resulting row also becomes selectedRow.
int CAdvncdTextFXDlg::AddRecord(const TextEffectRecord& record) {
  const std::string name = record.GetName();
  if (name.empty()) return -1;
  auto found = std::find(m_rows.begin(), m_rows.end(), name);
  if (found == m_rows.end()) {
    m_rows.push_back(name);
    // m_records is keyed by the index in m_rows, so both must grow together.
    m_records[int(m_rows.size()) - 1] = record;
    return selectedRow = int(m_rows.size()) - 1;
  }
  const int row = int(found - m_rows.begin());
  // A built-in row is not overwritten here. A record that bears its name but differs is renamed
  // and added again; the new name is not a built-in one, so the recursion ends after one step.
  if (row < kBuiltInCount) {
    TextEffectRecord builtIn = BuiltIn(row, m_defaultOffset);
    const bool outUse = showOut || record.use == 1;
    if (row == 7) builtIn.anchor = outUse ? TextEffectRecord::kAnchorRight : TextEffectRecord::kAnchorLeft;
    if (row == 8) builtIn.anchor = outUse ? TextEffectRecord::kAnchorLeft : TextEffectRecord::kAnchorRight;
    if (builtIn.IsSameEffect(record)) return selectedRow = row;
    TextEffectRecord custom = record;
    custom.SetName("Custom Effect " + std::to_string(m_nextCustom++));
    return AddRecord(custom);
  }
  m_records[row] = record;
  return selectedRow = row;
}

void CAdvncdTextFXDlg::TakeRow(int row) {
  auto found = m_records.find(row);
  if (found == m_records.end()) return;
  selectedRow = row;
  TextEffectRecord& shown = Shown();
  shown = found->second;
  if (showOut && row == 7) shown.anchor = TextEffectRecord::kAnchorRight;
  if (showOut && row == 8) shown.anchor = TextEffectRecord::kAnchorLeft;
}

std::string CAdvncdTextFXDlg::PathInFolder(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  if (folder.empty() || name.empty()) return {};
  const fs::path base = fs::weakly_canonical(fs::path(folder));
  // filename() drops typed directories, so "../look" ends up as "look.tfx" in the folder itself.
  fs::path file = fs::path(name).filename();
  if (file.empty() || file == "." || file == "..") return {};
  // The extension is appended, not swapped: "a.b" becomes "a.b.tfx".
  if (file.extension() != TextEffectFile::kExtension) file += TextEffectFile::kExtension;
  return (base / file).string();
}

bool CAdvncdTextFXDlg::Save(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
  // The pair is written beside the target and then renamed, so a failed write leaves an earlier
  // file of that name as it was.
  const std::string temporary = path + ".tmp";
  if (!TransferFile(temporary, false, in, out)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  TextEffectFile::RememberFolder(path);
  return true;
}

bool CAdvncdTextFXDlg::Recall(const std::string& path) {
  // Just the two records are replaced; the list, the selection and the editors show the earlier
  // effect until the caller loads them.
  if (path.empty() || !TransferFile(path, true, in, out)) return false;
  TextEffectFile::RememberFolder(path);
  return true;
}

int CAdvncdTextFXDlg::EffectLength(TextEffectRecord& record, const std::vector<int>& characterRows) {
  if (!record.IsValid()) return 0;
  if (record.applyTo != TextEffectRecord::kAllElements) return std::max(0, record.duration);
  // The largest count is taken before each element is looked at, so the last row's count only counts
  // through the elements before it.
  int rows = 0, count = 0, largest = 0, row = 0;
  // Rows {0,0,0,1,1} give rows = 2 and largest = 3, while a single row {0,0,0} gives largest = 2.
  // A new row is any change from the element before, so a row number that comes back later counts
  // again.
  for (size_t i = 0; i < characterRows.size(); ++i) {
    largest = std::max(largest, count);
    if (i == 0 || characterRows[i] != row) {
      row = characterRows[i];
      ++rows;
      count = 0;
    }
    ++count;
  }
  const int duration = std::max(0, record.duration);
  if (record.offsetByRow == 1) {
    // With rows {0,0,0,1,1}, row delay 10, character delay 2 and duration 4, the duration becomes
    // max(4, 3 * 2) = 6 and the result 1 * 10 + 6 + 1 = 17.
    record.duration = std::max(duration, largest * record.characterDelay);
    return (rows - 1) * record.rowDelay + record.duration + 1;
  }
  const int c = largest * record.characterDelay;
  // The same numbers give c = 6 and n = 10 + 6 = 16, so duration and result are both 16. Without a
  // character delay every row counts a full row delay: n = 2 * 10 = 20.
  const int n = c != 0 ? (rows - 1) * record.rowDelay + c : rows * record.rowDelay;
  record.duration = std::max({duration, n, c});
  return record.duration;
}

int CAdvncdTextFXDlg::NodeLength(const CNode* node) { return node ? node->GetOutFrame() - node->GetInFrame() : 0; }

namespace {

// The start frame stays and the end moves. The path is rebuilt afterwards, once the new range is
// set.
void SetNodeLength(CNode* node, int length) {
  if (!node) return;
  node->SetOutFrame(node->GetInFrame() + length, false, false);
  node->RebuildMotionPath();
}

bool SameBytes(const TextEffectRecord& a, const TextEffectRecord& b) { return a.ToBytes() == b.ToBytes(); }

}  // namespace

// Take effects of 30 frames together. A node of 20 gets 30; a node of 50 gets 30 if it opened at
// 20, but 40 if it opened at 40. The result is -1 when the node is already at 30, or is longer and
// opened at exactly 30.
int CAdvncdTextFXDlg::FittedLength(int length, const std::vector<int>& characterRows, int openingLength, int& effects) {
  const int d = EffectLength(in, characterRows), e = EffectLength(out, characterRows);
  effects = d + e;
  if (length < effects || (effects < length && openingLength < effects)) return effects;
  if (effects < length && openingLength > effects) return openingLength;
  if (in.IsValid()) in.duration = d;
  if (out.IsValid()) out.duration = e;
  return -1;
}

int CAdvncdTextFXDlg::FitNode(CNode* node, const std::vector<int>& characterRows, int openingLength) {
  int effects = 0;
  const int fitted = FittedLength(NodeLength(node), characterRows, openingLength, effects);
  if (fitted >= 0) SetNodeLength(node, fitted);
  return NodeLength(node);
}

void CAdvncdTextFXDlg::RestoreNode(CNode* node, int openingLength) { SetNodeLength(node, openingLength); }

// ---- the editors ----

void CAdvncdTextFXDlg::ResetControls() {
  controls = TextEffectControls{};
  controls.applyTo = allElementsAvailable ? TextEffectRecord::kAllElements : TextEffectRecord::kCurrentRow;
  controls.applyToAll = allElementsAvailable;
  controls.offset = m_defaultOffset;
  // showOut has to be false before SelectRow, so that "None" replaces the in-effect and leaves the
  // out-effect alone.
  showOut = false;
  SelectRow(0);
}

void CAdvncdTextFXDlg::LoadControls(const TextEffectRecord& r) {
  if (!r.IsValid()) return;
  TextEffectControls& c = controls;
  c.name = r.GetName();
  c.direction = r.direction;
  c.offset = r.offset;
  c.blurWidth = r.blurWidth;
  c.blurHeight = r.blurHeight;
  c.fadeRate = r.fadeRate;
  c.kernRate = r.kernRate;
  c.anchor = r.anchor;
  c.rotation = r.rotation;
  c.axis = r.rotationAxis;
  c.scale = r.scale;
  ReadScaling(r.scaling, c.to, c.from, c.vertical, c.horizontal);
  if (r.applyTo != -1) SetApplyTo(r.applyTo);
  if (r.offsetByRow != -1) c.perRow = r.offsetByRow == 1;
  if (r.duration != -1) c.duration = r.duration;
  if (r.characterDelay != -1) c.characterDelay = r.characterDelay;
  if (r.rowDelay != -1) c.rowDelay = r.rowDelay;
}

void CAdvncdTextFXDlg::SetApplyTo(int applyTo) {
  if (applyTo == TextEffectRecord::kAllElements && !allElementsAvailable) applyTo = TextEffectRecord::kCurrentRow;
  controls.applyTo = applyTo;
  controls.applyToAll = applyTo == TextEffectRecord::kAllElements;
}

void CAdvncdTextFXDlg::StoreControls() {
  TextEffectControls& c = controls;
  TextEffectRecord& r = Shown();
  r.SetName(c.name);
  r.direction = c.direction;
  r.offset = c.offset;
  r.blurWidth = c.blurWidth;
  r.blurHeight = c.blurHeight;
  r.fadeRate = c.fadeRate;
  r.kernRate = c.kernRate;
  r.anchor = c.anchor;
  r.rotation = c.rotation;
  r.rotationAxis = c.axis;
  r.scale = c.scale;
  // ScalingCode can switch c.vertical on, so storing may change the editors too.
  r.scaling = ScalingCode(c.to, c.from, c.vertical, c.horizontal);
  r.characterDelay = c.characterDelay;
  r.rowDelay = c.rowDelay;
  r.duration = c.duration;
  r.applyTo = c.applyToAll ? TextEffectRecord::kAllElements : c.applyTo;
  r.offsetByRow = c.perRow ? 1 : 0;
  r.valid = 1;
  // With -1 here, AddRecord chooses the kern anchor to compare by showOut alone.
  r.use = -1;
  // Comes after all the fields are set, because AddRecord compares them with the listed effect.
  const int row = AddRecord(r);
  // A changed built-in effect is listed, and kept, under its custom name.
  if (row >= 0) {
    r.SetName(m_rows[size_t(row)]);
    c.name = m_rows[size_t(row)];
  }
}

void CAdvncdTextFXDlg::SelectRow(int row) {
  if (!m_records.count(row)) return;
  TakeRow(row);
  LoadControls(Shown());
  controls.name = m_rows[size_t(row)];
}

void CAdvncdTextFXDlg::ShowPage(bool outPage) {
  // Storing goes through Shown(), so it must happen while showOut still names the page being left.
  if (outPage != showOut) StoreControls();
  showOut = outPage;
  // A page whose record is undefined starts with "None", which has its valid flag set; the first
  // visit to the Out page therefore defines an out-effect.
  if (!Shown().IsValid()) {
    SelectRow(0);
    return;
  }
  LoadControls(Shown());
  AddRecord(Shown());
}

void CAdvncdTextFXDlg::LoadWindowEffects(const TextEffectRecord& windowIn, const TextEffectRecord& windowOut) {
  in = windowIn;
  out = windowOut;
  TextEffectRecord& shown = Shown();
  if (!controls.applyToAll && shown.applyTo == TextEffectRecord::kAllElements) shown.applyTo = TextEffectRecord::kCurrentRow;
  // These values go to the editors now because Open selects the row next: for a built-in match the
  // listed record holds -1 in these fields, and the window's own timing would otherwise be lost.
  if (shown.IsValid()) {
    if (shown.duration != -1) controls.duration = shown.duration;
    if (shown.characterDelay != -1) controls.characterDelay = shown.characterDelay;
    if (shown.rowDelay != -1) controls.rowDelay = shown.rowDelay;
    if (shown.offsetByRow != -1) controls.perRow = shown.offsetByRow == 1;
    if (shown.applyTo != -1) SetApplyTo(shown.applyTo);
  }
  // The row of the shown record is kept, since adding the other one moves the selection.
  const int row = AddRecord(shown);
  AddRecord(showOut ? in : out);
  if (row >= 0) selectedRow = row;
}

// ---- the window ----

void CAdvncdTextFXDlg::Open(ITextEffectsTarget& target, const std::string& effectsFolder) {
  // The list must exist before ResetControls selects row 0, and ResetControls must come before the
  // settings below, as it replaces all the controls.
  FillList(effectsFolder);
  ResetControls();
  // Noted before any Apply can alter the window; Close puts both back.
  m_openingLength = NodeLength(target.Node());
  m_openingAnimated = target.HasAnimatedElements();
  templateMode = target.OnTemplateField();
  if (templateMode) SetApplyTo(TextEffectRecord::kCurrentTemplate);
  controls.duration = m_openingLength;
  TextEffectRecord windowIn, windowOut;
  if (target.ReadEffects(windowIn, windowOut)) LoadWindowEffects(windowIn, windowOut);
  else selectedRow = 0;
  SelectRow(selectedRow);
}

void CAdvncdTextFXDlg::SetLengthAndPage(ITextEffectsTarget& target, int length) {
  kesto::SetNodeLength(target.Node(), length);
  // Two defined effects bring up the Out page, an in-effect alone the In page. An out-effect alone
  // changes neither the page nor the duration.
  const bool inOnly = in.IsValid() && !out.IsValid(), both = in.IsValid() && out.IsValid();
  if (inOnly || both) {
    const bool page = both;
    if (page != showOut) {
      // The page changes without storing the editors, so they must have been stored already, as
      // Execute and Move do before Apply.
      showOut = page;
      LoadControls(Shown());
      AddRecord(Shown());
    }
    controls.duration = Shown().duration;
  }
  target.LengthChanged();
}

bool CAdvncdTextFXDlg::Apply(ITextEffectsTarget& target) {
  TextEffectRecord windowIn, windowOut;
  // A window that already holds this very pair is left alone, provided its characters are
  // animated; otherwise the same pair is written again.
  if (target.ReadEffects(windowIn, windowOut) && target.HasAnimatedElements() && SameBytes(windowIn, in) &&
      SameBytes(windowOut, out))
    return false;
  if (target.IsPlaying()) target.Stop();
  const int length = NodeLength(target.Node());
  // The character nodes are off while length and effects change, and are rebuilt at the end.
  target.RefreshDependentNodes(false);
  int effects = 0;
  const int fitted = FittedLength(length, target.CharacterRows(), m_openingLength, effects);
  // FittedLength returns the opening length just when it exceeds the effects, so equality picks
  // out a node sized to its effects.
  if (fitted == effects) {
    SetLengthAndPage(target, fitted);
  } else if (fitted >= 0) {  // back to the opening length: the pages stay as they are
    kesto::SetNodeLength(target.Node(), fitted);
    target.LengthChanged();
  }
  target.WriteEffects(in, out, showOut);
  // Reading the pair back makes the records match what the window holds, which is what the next
  // Apply compares them with.
  if (target.ReadEffects(windowIn, windowOut)) {
    in = windowIn;
    out = windowOut;
  }
  target.RefreshDependentNodes(true);
  return true;
}

void CAdvncdTextFXDlg::Execute(ITextEffectsTarget& target) {
  // Apply works on the records, not on the editors. Play starts even when Apply found nothing to
  // change.
  StoreControls();
  Apply(target);
  target.Play();
}

bool CAdvncdTextFXDlg::Stop(ITextEffectsTarget& target) {
  if (!target.IsPlaying()) return false;
  target.Stop();
  return true;
}

// Effects already written to the window are not taken back here.
void CAdvncdTextFXDlg::Close(ITextEffectsTarget& target) {
  kesto::SetNodeLength(target.Node(), m_openingLength);
  target.LengthChanged();
  target.RefreshDependentNodes(m_openingAnimated);
}

void CAdvncdTextFXDlg::Clear(ITextEffectsTarget& target) {
  target.ClearEffects();
  target.RefreshDependentNodes(false);
  in = BuiltIn(0, m_defaultOffset);
  out = BuiltIn(0, m_defaultOffset);
  // Tested before ResetControls, which sets showOut to false.
  if (!showOut) out.valid = 0;
  ResetControls();
}

void CAdvncdTextFXDlg::Move(ITextEffectsTarget& target, bool field, bool down) {
  // The effects are applied at the caret's present place before it moves.
  StoreControls();
  Apply(target);
  if (field) {
    if (target.MoveField(down)) templateMode = true;
  } else {
    target.MoveRow(down);
  }
  TextEffectRecord windowIn, windowOut;
  if (target.ReadEffects(windowIn, windowOut)) {
    LoadWindowEffects(windowIn, windowOut);
    // LoadWindowEffects passed on timing and apply-to; this adds direction, blur, scaling and the
    // rest.
    LoadControls(Shown());
  }
  // Set last, so the apply-to value of the newly loaded record does not carry over.
  SetApplyTo(templateMode && showOut ? TextEffectRecord::kCurrentTemplate : TextEffectRecord::kCurrentRow);
}

// Odd codes mean "to", even ones "from": 1 and 2 are vertical, 3 and 4 horizontal, 5 and 6 both.
// When both radios are set, "to" wins.
int CAdvncdTextFXDlg::ScalingCode(bool to, bool from, bool& vertical, bool horizontal) {
  if (!to && !from) return TextEffectRecord::kNoScaling;
  if (horizontal) return vertical ? (to ? 5 : 6) : (to ? 3 : 4);
  vertical = true;
  return to ? 1 : 2;
}

// Code 5, for example, gives to, vertical and horizontal; a code outside 1 to 6 clears all four.
void CAdvncdTextFXDlg::ReadScaling(int code, bool& to, bool& from, bool& vertical, bool& horizontal) {
  to = code == 1 || code == 3 || code == 5;
  from = code == 2 || code == 4 || code == 6;
  horizontal = code >= 3 && code <= 6;
  vertical = code == 1 || code == 2 || code == 5 || code == 6;
}

}  // namespace kesto
