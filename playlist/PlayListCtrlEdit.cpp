// The grid's editing: the command states, choices with the EFFECT, CHANNEL and SPEED rules, Apply,
// Insert, Delete and Swap (the line count stays), the two clipboard formats and Undo.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "effects/CutEffect.h"
#include "platform/Clipboard.h"
#include "platform/CommandTarget.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

// True when both texts have the same length and match letter by letter without regard to case, so
// "fsq-in" equals "Fsq-In".
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i]))) return false;
  }
  return true;
}

// Splits an EFFECT text into its in and out names at the first slash: "Wipe/Mix" gives "Wipe" and
// "Mix". Without a slash the whole text is the in name and the out name is empty, which OnApply
// treats like "None".
std::pair<std::string, std::string> SplitEffectText(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return {text, std::string()};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

// The name is registered on the first call and the number kept, so copying, pasting and the Paste
// state ask for the same format.
UINT PrivateClipboardFormat() {
  static const UINT format = RegisterClipboardFormat(kPlayListClipboardFormat);
  return format;
}

// The clipboard's bytes as text: up to the first zero byte, never past the data's end.
std::string ClipboardText(const std::vector<uint8_t>& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  return std::string(bytes.begin(), end);
}

}  // namespace

// ---- helpers ----

void CPlayListCtrl::RecordField(int32_t row, int32_t columnId) {
  CPlayListLine* line = GetLineAt(row);
  if (!line) return;
  m_undo.RecordCellChange(line->FieldText(columnId), line->IsEnabled(columnId), row, columnId);
}

// Reports each notifying column of the row to the notify window, for callers that replaced a
// line's content without going through ChangeCell.
void CPlayListCtrl::NotifyLine(int32_t row) {
  for (const auto& column : m_columns) {
    if (column->notify) NotifyCell(row, column->id);
  }
}

// A line back to a blank line's state: the column defaults, nothing selected, the fields of drawn
// columns enabled but SPEED, no saved EFFECT and SPEED.
void CPlayListCtrl::ResetToBlank(CPlayListLine& line) const {
  line.ResetFields();
  for (const auto& column : m_columns) line.SetEnabled(column->id, column->header != nullptr);
  // This must follow the loop, which would enable SPEED again if its column has a header.
  line.SetEnabled(plcol::kSpeed, false);
  line.flag = 0;
  line.strings[0].clear();
  line.strings[1].clear();
}

// Takes the row's line out and hands its ownership to the caller; the rows below move up by one
// until a line is inserted again. Groups and flash records are keyed by row, so they are adjusted
// here too. A row outside the list gives null and changes nothing.
std::unique_ptr<CPlayListLine> CPlayListCtrl::TakeLineAt(int32_t row) {
  std::unique_ptr<CPlayListLine> gone;
  {
    std::lock_guard<std::mutex> lock(m_linesLock);
    if (row < 0 || size_t(row) >= m_lines.size()) return nullptr;
    gone = std::move(m_lines[size_t(row)]);
    m_lines.erase(m_lines.begin() + row);
  }
  m_groups.RemoveLine(row);
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  RemoveFlashLocked(row);
  // The records are rebuilt in a second map because the row is the key: after row 4 is taken out,
  // a flash on row 6 belongs to key 5, while one on row 2 keeps its key.
  std::map<int32_t, FlashRecord> moved;
  for (auto& [r, record] : m_flash) {
    FlashRecord copy = record;
    if (r > row) copy.row = r - 1;
    moved[copy.row] = copy;
  }
  m_flash.swap(moved);
  return gone;
}

void CPlayListCtrl::SetCopiedEffects(CCutEffect* in, CCutEffect* out) {
  // The pair holds a use of each effect, so a line that lets go of its effect leaves the copy valid.
  if (in) in->AddUser();
  if (out) out->AddUser();
  for (CCutEffect*& slot : m_copiedEffects) {
    if (slot) slot->ReleaseUser();
    slot = nullptr;
  }
  m_copiedEffects[0] = in;
  m_copiedEffects[1] = out;
}

// ---- command states ----

bool CPlayListCtrl::UpdateCommandUI(CCmdUI* cmd) const {
  if (!cmd) return false;
  // In whole-line mode the commands count selected lines, otherwise selected cells. Cut, Delete,
  // Group and Swap work on lines and stay disabled in cell mode.
  const bool whole = m_wholeLine;
  switch (cmd->id) {
    case plcmd::kUndo:
      cmd->Enable(m_undo.StepCount() >= 1);
      return true;
    case plcmd::kCut:
      cmd->Enable(whole && CountSelectedLines() >= 1);
      return true;
    case plcmd::kCopy:
      cmd->Enable(whole ? CountSelectedLines() >= 1 : CountSelectedCells() >= 1);
      return true;
    case plcmd::kPaste: {
      const Clipboard& clipboard = GetClipboard();
      // Either format will do, matching the two branches of OnPaste.
      cmd->Enable(clipboard.IsFormatAvailable(PrivateClipboardFormat()) || clipboard.IsFormatAvailable(CF_TEXT));
      return true;
    }
    case plcmd::kDelete:
      cmd->Enable(whole && GetLineCount() > 0);
      return true;
    case plcmd::kInsert:
      cmd->Enable(true);
      return true;
    case plcmd::kGroup:
      cmd->Enable(whole && CountSelectedLines() >= 2);
      return true;
    case plcmd::kUngroup:
      cmd->Enable(m_focusRow >= 0 && m_groups.IsGrouped(m_focusRow));
      return true;
    case plcmd::kApply:
      // Apply copies the focus cell to the other selected ones, so a single selected line or cell
      // leaves it nothing to do.
      cmd->Enable(whole ? CountSelectedLines() > 1 : CountSelectedCells() > 1);
      return true;
    case plcmd::kSwap:
      cmd->Enable(whole && GetLineCount() > 1);
      return true;
    case plcmd::kEffectProperties:
      cmd->Enable(true);
      return true;
    case plcmd::kSetAsDefault:
      cmd->Enable(whole ? CountSelectedLines() == 1 : CountSelectedCells() >= 1);
      return true;
    default:
      return false;
  }
}

bool CPlayListCtrl::OnCommand(UINT id) {
  switch (id) {
    case plcmd::kUndo: OnUndo(); return true;
    // The copy has to come first, since deleting blanks the lines whose texts it reads.
    case plcmd::kCut: OnCopy(); OnDelete(); return true;
    case plcmd::kCopy: OnCopy(); return true;
    case plcmd::kPaste: OnPaste(); return true;
    case plcmd::kDelete: OnDelete(); return true;
    case plcmd::kInsert: InsertLine(true); return true;
    case plcmd::kGroup: case plcmd::kUngroup: return true;  // groups come only from stored playlists
    case plcmd::kApply: OnApply(); return true;
    case plcmd::kSwap: OnSwap(); return true;
    // Effect properties and Set as default get a state from UpdateCommandUI but are not run here,
    // so the caller sees false for them.
    default: return false;
  }
}

// ---- choices and their rules ----

void CPlayListCtrl::SetChoice(int32_t row, int32_t columnIndex, const std::string& text) {
  m_undo.BeginStep();
  const ColumnInfo* column = GetColumn(columnIndex);
  if (!column || !GetLineAt(row)) return;
  ChangeCell(row, column->id, text);
  if (column->id == plcol::kEffect) EffectRule(row);
  if (column->id == plcol::kChannel) {
    ChannelRule(row);
    RebuildCutEffects(row);
  }
  if (!m_wholeLine && CountSelectedCells() > 1) OnApply();
}

// Decides whether SPEED is open for the row's new EFFECT. It is enabled for "Fsq-In" and "Fsq-Out"
// while the host has a live output channel; any other effect empties and disables it.
void CPlayListCtrl::EffectRule(int32_t row) {
  CPlayListLine* line = GetLineAt(row);
  if (!line) return;
  if (!line->GetCutEffectText().empty()) {
    line->ApplyEffectText(line->GetCutEffectText());
    line->ClearCutEffectParams(true);
  }
  const std::string effect = line->FieldText(plcol::kEffect);
  // CHANNEL gets its value before the channel number is read below, so the external-output test
  // works on the number the line ends up with.
  if (effect.empty() || line->FieldText(plcol::kChannel).empty()) ChangeCell(row, plcol::kChannel, "1");
  const IPlayListHost& host = PlayListHost();
  const bool squeeze = host.HasLiveOutputChannel() && (EqualsIgnoringCase(effect, "Fsq-In") || EqualsIgnoringCase(effect, "Fsq-Out"));
  const bool external = host.IsExternalOutputChannel(line->ChannelNumber());
  if (!squeeze) {
    // On an external output the window's cut-effect dialog is opened for the row; the squeeze
    // effects skip it.
    if (external && m_owner) m_owner->EditLineCutEffects(row);
    line->SetField(plcol::kSpeed, "");
    line->SetEnabled(plcol::kSpeed, false);
  } else {
    line->SetEnabled(plcol::kSpeed, true);
  }
  Invalidate(nullptr);
}

// The line's `flag` tells that `strings` hold the EFFECT and SPEED texts a cleared CHANNEL put aside.
void CPlayListCtrl::ChannelRule(int32_t row) {
  CPlayListLine* line = GetLineAt(row);
  if (!line) return;
  if (line->flag != 0) {
    line->SetEnabled(plcol::kEffect, true);
    line->SetField(plcol::kEffect, line->strings[0]);
    line->SetField(plcol::kSpeed, line->strings[1]);
    line->strings[0].clear();
    line->strings[1].clear();
    line->flag = 0;
  } else if (!line->FieldText(plcol::kChannel).empty()) {
    line->SetEnabled(plcol::kEffect, true);
  } else {
    // Both texts are saved before the fields are emptied; the other order would save blanks.
    line->strings[0] = line->FieldText(plcol::kEffect);
    line->strings[1] = line->FieldText(plcol::kSpeed);
    line->flag = 1;
    line->SetField(plcol::kEffect, "");
    line->SetField(plcol::kSpeed, "");
    line->SetEnabled(plcol::kEffect, false);
    line->SetEnabled(plcol::kSpeed, false);
  }
  Invalidate(nullptr);
}

// The line's cut effects made anew on its (new) channel.
void CPlayListCtrl::RebuildCutEffects(int32_t row) {
  CPlayListLine* line = GetLineAt(row);
  if (!line) return;
  if (!line->GetCutEffectText().empty()) line->ApplyEffectText(line->GetCutEffectText());
  line->ClearCutEffectParams(true);
  // A missing side is written as "None" so that the text keeps both halves: an in effect named
  // "Wipe" without an out effect gives "Wipe/None".
  const std::string in = line->GetInEffect() ? line->GetInEffect()->GetName() : "None";
  const std::string out = line->GetOutEffect() ? line->GetOutEffect()->GetName() : "None";
  line->ApplyEffectText(in + "/" + out);
}

// ---- Apply ----

void CPlayListCtrl::OnApply() {
  int32_t focusRow = -1, focusColumn = 0;
  GetFocusCell(&focusRow, &focusColumn);
  CPlayListLine* source = GetLineAt(focusRow);
  const ColumnInfo* column = GetColumn(focusColumn);
  if (!source || !column) return;
  m_view->SetWaitCursor(true);
  const int32_t id = column->id;
  // The text is taken by value before the loop, since the source row may itself be among the rows
  // changed.
  const std::string text = source->FieldText(id);
  const bool effectMode = id == plcol::kEffect || id == plcol::kChannel;
  const std::string effectText = source->FieldText(plcol::kEffect);
  const auto names = SplitEffectText(effectText);
  int32_t effectParams[kEffectParamCount];
  source->GetEffectParams(plcol::kEffect, effectParams);
  // Separate effects hold the source's parameters while the rows are rewritten. A side stays null
  // when the source has no effect there or its name is empty or "None".
  CCutEffect* copies[2] = {nullptr, nullptr};
  if (effectMode) {
    const std::string* sideNames[2] = {&names.first, &names.second};
    CCutEffect* sides[2] = {source->GetInEffect(), source->GetOutEffect()};
    for (int side = 0; side < 2; ++side) {
      const std::string& name = *sideNames[side];
      if (!sides[side] || name.empty() || name == "None") continue;
      const CCutEffectParams* params = sides[side]->GetParams();
      // Without parameters to read, the out side counts as primary and the in side does not.
      copies[side] = CreateCutEffect(name, 0, params ? params->primary : side == 1);
      if (copies[side] && params && copies[side]->GetParams()) copies[side]->GetParams()->CopyFrom(*params);
    }
  }
  m_undo.BeginStep();
  // The previous hold is restored at the end instead of being set to false, so a caller that
  // already holds redrawing keeps its hold.
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  const int32_t count = GetLineCount();
  for (int32_t row = 0; row < count; ++row) {
    CPlayListLine* line = GetLineAt(row);
    // Empty lines are passed over, so applying to a fully selected column does not fill the unused
    // rows.
    if (line->IsEmpty() || !line->IsSelected(id)) continue;
    ChangeCell(row, id, text);
    if (effectMode && id == plcol::kChannel) ChangeCell(row, plcol::kEffect, effectText);
    // The source already has these effects; the other lines get theirs created from the names
    // first, then filled with the copied parameters.
    if (effectMode && line != source) {
      line->ApplyEffectText(effectText);
      CCutEffect* effects[2] = {line->GetInEffect(), line->GetOutEffect()};
      const std::string* sideNames[2] = {&names.first, &names.second};
      for (int side = 0; side < 2; ++side) {
        const std::string& name = *sideNames[side];
        if (name.empty() || name == "None" || !copies[side]) {
          if (effects[side]) (side == 0 ? line->SetInEffect("None") : line->SetOutEffect("None"));
          continue;
        }
        if (effects[side] && effects[side]->GetParams() && copies[side]->GetParams()) {
          effects[side]->GetParams()->CopyFrom(*copies[side]->GetParams());
          // The in side builds its keyframes from 100 to 0 and the out side from 0 to 100; they
          // are built after the copy so that they use the new parameters.
          if (side == 0) effects[side]->BuildKeyframes(100, 0);
          else effects[side]->BuildKeyframes(0, 100);
        }
      }
      line->SetEffectParams(plcol::kEffect, effectParams);
    }
    InvalidateRow(row);
  }
  // Gives up this function's use of the copies. An early return added after their creation would
  // have to do the same.
  for (CCutEffect* copy : copies) {
    if (copy) copy->ReleaseUser();
  }
  m_redrawHeld = held;
  if (!m_redrawHeld) m_view->UpdateWindow();
  m_view->SetWaitCursor(false);
}

// ---- Insert, Delete, Swap ----

void CPlayListCtrl::InsertLine(bool record) {
  const int32_t count = GetLineCount();
  const int32_t focus = m_focusRow;
  if (count == 0 || focus < 0 || focus >= count) return;
  const int32_t last = count - 1;
  if (record) {
    m_undo.BeginStep();
    for (const auto& column : m_columns) RecordField(last, column->id);
  }
  ResetToBlank(*GetLineAt(last));
  NotifyLine(last);
  InsertLineAt(focus, TakeLineAt(last));
  for (int32_t row = focus; row < count; ++row) InvalidateRow(row);
  // Recorded after the fields because undo pops the newest item first: the inserted line goes back
  // to the end, and then the old texts are written into that last row.
  if (record) m_undo.RecordLineOp(kUndoLineInserted, focus, 0);
  RefreshGroups();
}

// Blanks the row's line and moves it to the end: deleting row 10 of 500 turns rows 11 to 499 into
// 10 to 498 and leaves the blank one at 499. It opens no undo step itself, so a caller that
// records begins one first and several deletions can share it.
void CPlayListCtrl::DeleteLine(int32_t row, bool record) {
  const int32_t count = GetLineCount();
  if (row < 0 || row >= count) return;
  if (record) {
    for (const auto& column : m_columns) RecordField(row, column->id);
  }
  std::unique_ptr<CPlayListLine> line = TakeLineAt(row);
  for (int32_t r = row; r < count; ++r) InvalidateRow(r);
  ResetToBlank(*line);
  InsertLineAt(count - 1, std::move(line));
  NotifyLine(count - 1);
  // The executor is given the row number the line had before the move.
  if (m_owner) m_owner->RemoveExecutorLine(row);
  UpdateFocus();
  if (record) m_undo.RecordLineOp(kUndoLineDeleted, row, 0);
}

void CPlayListCtrl::RemoveLine(int32_t row) {
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  DeleteLine(row, false);
  // A line removed above the take line shifts it: with the take line at 5, removing row 3 makes it
  // 4, while removing row 5 or a later one leaves it.
  if (m_owner && m_owner->IsExecutorRunning() && row < m_takeLine) {
    --m_takeLine;
    m_owner->ShiftLineMarkers();
  }
  RefreshGroups();
  UpdateFocus();
  m_redrawHeld = held;
}

void CPlayListCtrl::OnDelete() {
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  m_undo.BeginStep();
  int32_t focusRow = -1, focusColumn = 0;
  GetFocusCell(&focusRow, &focusColumn);
  auto snapshot = std::make_unique<PlayListGroups>();
  m_groups.CopyTo(*snapshot);
  // The groups are recorded before any deletion, so undo restores them last, after the lines are
  // back in place. Reinserting lines alone would not bring back their group membership.
  m_undo.RecordGroups(std::move(snapshot), focusRow, focusColumn);
  const int32_t count = GetLineCount();
  int32_t lineColumn = plcol::kLine;
  for (const auto& column : m_columns) {
    if (column->kind == kColumnLine) lineColumn = column->id;
  }
  int32_t first = -1;
  int32_t row = 0;
  // A deleted line goes to the end unselected: each row is looked at once.
  for (int32_t seen = 0; seen < count && row < count; ++seen) {
    if (GetLineAt(row)->IsSelected(lineColumn)) {
      // `row` is not advanced here, because the next line has just moved into it. With rows 3 and
      // 4 selected, both are deleted as row 3.
      DeleteLine(row, true);
      if (first < 0) first = row;
    } else {
      ++row;
    }
  }
  // With no line selected, the focus line is deleted instead.
  if (first < 0 && focusRow >= 0 && focusRow < count) {
    DeleteLine(focusRow, true);
    first = focusRow;
  }
  if (first >= 0) SetTargetCell(first, focusColumn);
  UpdateFocus();
  RefreshGroups();
  m_redrawHeld = held;
  Invalidate(nullptr);
  if (!m_redrawHeld) m_view->UpdateWindow();
}

void CPlayListCtrl::OnSwap() {
  const int32_t count = GetLineCount();
  const int32_t focus = m_focusRow;
  // The focus line needs one below it, so the last row cannot be swapped.
  if (focus < 0 || count - focus < 2) return;
  {
    // This mutex is not recursive, so its scope ends before the calls below, which may need the
    // lines themselves.
    std::lock_guard<std::mutex> lock(m_linesLock);
    std::swap(m_lines[size_t(focus)], m_lines[size_t(focus) + 1]);
  }
  m_undo.BeginStep();
  m_undo.RecordLineOp(kUndoRowsSwapped, focus, focus + 1);
  InvalidateRow(focus);
  InvalidateRow(focus + 1);
  SetTargetRow(focus + 1);
  ScrollToLine(focus + 1);
  RefreshGroups();
}

// ---- clipboard ----

void CPlayListCtrl::OnCopy() {
  std::string records;
  std::string plain;
  int32_t offset = 0;
  const int32_t count = GetLineCount();
  for (int32_t row = 0; row < count; ++row) {
    CPlayListLine* line = GetLineAt(row);
    bool contributed = false;
    for (const auto& column : m_columns) {
      if (column->kind == kColumnLine || !line->IsSelected(column->id)) continue;
      const std::string text = line->FieldText(column->id);
      records += std::to_string(offset) + "\r\n" + std::to_string(column->id) + "\r\n" + text + "\r\n";
      plain += text + "\t";
      contributed = true;
      if (column->id == plcol::kEffect) SetCopiedEffects(line->GetInEffect(), line->GetOutEffect());
    }
    if (contributed) {
      plain += "\r\n";
      // Rows without a copied cell do not count, so gaps close up: cells from rows 3 and 7 get
      // offsets 0 and 1, and pasted at row 10 they land in rows 10 and 11.
      ++offset;
    }
  }
  Clipboard& clipboard = GetClipboard();
  clipboard.Empty();
  clipboard.SetData(PrivateClipboardFormat(), std::vector<uint8_t>(records.begin(), records.end()));
  clipboard.SetText(plain);
}

// The text names the effects; the parameters come from the pair kept by OnCopy, with null for a
// side that has none.
void CPlayListCtrl::ApplyPastedEffect(CPlayListLine& line, const std::string& text) {
  const CCutEffectParams* in = m_copiedEffects[0] ? m_copiedEffects[0]->GetParams() : nullptr;
  const CCutEffectParams* out = m_copiedEffects[1] ? m_copiedEffects[1]->GetParams() : nullptr;
  line.ApplyEffectText(text, in, out);
}

// Writes copied cells back with the first copied row placed on the focus row, or on row 0 without
// a focus. Each cell keeps its own column, and the whole paste is one undo step.
void CPlayListCtrl::PasteRecords(const std::string& text) {
  m_undo.BeginStep();
  const int32_t base = std::max(m_focusRow, 0);
  const int32_t count = GetLineCount();
  size_t pos = 0;
  // One record is three texts each ended by CR LF; a record cut short ends the paste.
  auto next = [&](std::string* out) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    *out = text.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  for (;;) {
    std::string offsetText, columnText, value;
    if (!next(&offsetText) || !next(&columnText) || !next(&value)) break;
    const long offset = std::strtol(offsetText.c_str(), nullptr, 10);
    const long columnId = std::strtol(columnText.c_str(), nullptr, 10);
    // Checked while still a long, so a huge number cannot overflow the conversion or the sum
    // below.
    if (offset < 0 || offset >= long(count)) break;
    const int32_t row = base + int32_t(offset);
    // Offsets rise through the records, so the first row past the end finishes the paste: with 500
    // lines and focus 498, offsets 0 and 1 fit and offset 2 stops it.
    if (row >= count) break;
    CPlayListLine* line = GetLineAt(row);
    // An unknown column id skips just this record; the following ones are still read.
    if (columnId < 0 || columnId >= line->FieldCount()) continue;
    ChangeCell(row, int32_t(columnId), value);
    // The text is read back from the line because ChangeCell cuts it at its first line break.
    if (columnId == plcol::kEffect) ApplyPastedEffect(*line, line->FieldText(plcol::kEffect));
    InvalidateRow(row);
  }
  if (!m_redrawHeld) m_view->UpdateWindow();
}

// Spreads the words of a plain text over the selected cells, row by row and in column order within
// a row. It ends when the texts or the selected cells run out, whichever comes first.
void CPlayListCtrl::PastePlainText(const std::string& text) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of("\t\r\n", pos);
    if (start == std::string::npos) break;
    const size_t end = text.find_first_of("\t\r\n", start);
    tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    pos = end == std::string::npos ? text.size() : end;
  }
  size_t next = 0;
  const int32_t count = GetLineCount();
  for (int32_t row = 0; row < count && next < tokens.size(); ++row) {
    CPlayListLine* line = GetLineAt(row);
    for (const auto& column : m_columns) {
      if (next >= tokens.size()) break;
      if (column->kind == kColumnLine || !line->IsSelected(column->id)) continue;
      line->SetField(column->id, tokens[next++]);
    }
  }
}

void CPlayListCtrl::OnPaste() {
  const Clipboard& clipboard = GetClipboard();
  // The private format is preferred because it knows row offsets and columns, while plain text
  // depends on the current selection.
  if (clipboard.IsFormatAvailable(PrivateClipboardFormat())) {
    if (auto bytes = clipboard.GetData(PrivateClipboardFormat())) PasteRecords(ClipboardText(*bytes));
  } else if (clipboard.IsFormatAvailable(CF_TEXT)) {
    if (auto bytes = clipboard.GetData(CF_TEXT)) PastePlainText(ClipboardText(*bytes));
  }
  Invalidate(nullptr);
}

// ---- Undo ----

void CPlayListCtrl::OnUndo() {
  if (m_undo.StepCount() == 0) return;
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  m_undo.SetRecording(false);
  m_undoing = true;
  while (std::unique_ptr<PlaylistUndoItem> item = m_undo.PopItem()) {
    SetAllSelection(false);
    switch (item->kind) {
      case kUndoCellText: {
        CPlayListLine* line = GetLineAt(item->row);
        // This leaves the switch, not the loop, so the remaining items are still reverted.
        if (!line) break;
        line->SetField(item->column, item->oldText);
        line->SetEnabled(item->column, item->oldState != 0);
        NotifyCell(item->row, item->column);
        InvalidateRow(item->row);
        // Here the item's column is a field id, which the target cell needs as a column index. For
        // a swap the same member holds the second row, and for groups a column index.
        const int32_t index = ColumnIndexOfId(item->column);
        SetTargetCell(item->row, index >= 0 ? index : m_targetColumn);
        break;
      }
      case kUndoLineInserted:
        DeleteLine(item->row, false);
        RefreshGroups();
        SetTargetCell(item->row, m_targetColumn);
        break;
      case kUndoLineDeleted:
        SetTargetCell(item->row, m_targetColumn);
        // InsertLine works at the focus row, so the target set above must become the focus first.
        // The line's texts follow from the items recorded before the deletion.
        UpdateFocus();
        InsertLine(false);
        break;
      case kUndoRowsSwapped: {
        const int32_t a = item->row, b = item->column;
        {
          std::lock_guard<std::mutex> lock(m_linesLock);
          // Swapping the same two rows again restores the order; the bounds are tested under the
          // lock.
          if (a >= 0 && b >= 0 && size_t(a) < m_lines.size() && size_t(b) < m_lines.size())
            std::swap(m_lines[size_t(a)], m_lines[size_t(b)]);
        }
        InvalidateRow(a);
        InvalidateRow(b);
        SetTargetCell(a, m_targetColumn);
        RefreshGroups();
        break;
      }
      case kUndoGroups:
        if (item->groups) m_groups.ReplaceAll(std::move(item->groups));
        SetTargetCell(item->row, item->column);
        RefreshGroups();
        break;
      default:
        break;
    }
  }
  UpdateFocus();
  ScrollToLine(m_focusRow);
  m_redrawHeld = held;
  Invalidate(nullptr);
  if (!m_redrawHeld) m_view->UpdateWindow();
  // Recording comes back on after the last change, or later edits could not be undone.
  m_undo.SetRecording(true);
  m_undoing = false;
}

}  // namespace kesto
