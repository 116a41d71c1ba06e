// The playlist window's columns: the layout text, the header widths for a custom font, the rules that
// run when CONTROL or FILE NAME change, the line defaults, the cut-effect editing of a line and a file
// dropped on a FILE NAME cell.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "effects/CutEffectDlg.h"
#include "effects/CutEffectRecord.h"
#include "platform/CommandTarget.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListDisplay.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"

namespace kesto {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text made only of blanks has no first character to keep and would give substr a start past the
  // end.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  const std::string x = Trim(a), y = Trim(b);
  // The sizes are compared first because std::equal reads as many characters from y as x has. The
  // unsigned parameters keep tolower defined for characters above 127. So " cut" and "Cut " are
  // the same text.
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](unsigned char p, unsigned char q) {
           return std::tolower(p) == std::tolower(q);
         });
}

std::string WithoutBlanks(std::string text) {
  // Spaces inside the text go too, so "1 -> 2" becomes "1->2"; tabs stay.
  std::erase(text, ' ');
  return text;
}

// Each item "<tag>" text "<end>", in order of appearance; an item without its end is skipped.
std::vector<std::string> LayoutItems(const std::string& layout, const std::string& tag, char end) {
  std::vector<std::string> items;
  // The search goes on right behind the tag and not behind the item, so a tag inside an item's
  // text starts an item of its own: "C:C:X," gives "C:X" and then "X".
  for (size_t at = layout.find(tag); at != std::string::npos; at = layout.find(tag, at + tag.size())) {
    const size_t from = at + tag.size();
    const size_t stop = layout.find(end, from);
    if (stop == std::string::npos) continue;
    items.push_back(layout.substr(from, stop - from));
  }
  return items;
}

const std::string kPreferenceKey = std::string(kPlayListRegistryRoot) + "\\Preference";

}  // namespace

const char* PlayListParameterEditorClass(uintptr_t itemData) {
  switch (itemData) {
    case kParameterEditorNumeric: return kPopupNumeric;
    case kParameterEditorLoop: return kPopupLoop;
    case kParameterEditorTimeCode: return kTimeCodeEdit;
    default: return "";
  }
}

// ---- the layout text ----

void CPlayListDialog::ApplyLayoutText() {
  // The three passes build on each other: custom columns are added first, captions are hidden
  // next, and widths come last and skip the columns that have just lost their header.
  if (m_layoutText.empty()) return;
  for (const std::string& name : LayoutItems(m_layoutText, "C:", ',')) {
    // The first name that is refused ends the pass, and the names after it are not tried.
    if (!m_columns.AddCustomColumn(name)) break;
  }
  for (const std::string& caption : LayoutItems(m_layoutText, "H:", ',')) {
    if (Trim(caption).empty()) continue;  // the captionless speed header is never named
    for (ColumnInfo& column : m_columns.table) {
      if (column.id < 0) break;
      if (!column.header || !SameText(column.header->GetCaption(), caption)) continue;
      column.header->Show(false);
      column.header->Enable(false);
      // The search does not stop at a match, so each column with this caption is hidden. The null
      // header is what later passes test for; the button itself stays in m_columns.buttons.
      column.header = nullptr;
    }
  }
  for (const std::string& item : LayoutItems(m_layoutText, "S:", ',')) {
    const size_t semicolon = item.find(';');
    if (semicolon == std::string::npos) continue;
    const std::string caption = item.substr(0, semicolon);
    const std::string number = Trim(item.substr(semicolon + 1));
    char* end = nullptr;
    const long width = std::strtol(number.c_str(), &end, 10);
    // The whole number must be digits between 1 and 1023: "80" is used, while "80px" stops at the
    // "p" and is ignored, as are 0 and 1024.
    if (number.empty() || *end != '\0' || width < 1 || width > 1023) continue;
    for (ColumnInfo& column : m_columns.table) {
      if (column.id < 0) break;
      if (!column.header || !SameText(column.header->GetCaption(), caption)) continue;
      RECT r = column.header->GetRect();
      // If a header from 100 to 180 gets width 60, the change is -20 and a header starting at 181
      // moves to 161. The loop compares with the old right edge, so r may be changed only after
      // it.
      const int32_t change = int32_t(width) - (r.right - r.left);
      // The headers to its right move with its edge, so that the columns stay side by side.
      for (auto& button : m_columns.buttons) {
        if (button.get() == column.header) continue;
        RECT other = button->GetRect();
        if (other.left < r.right) continue;
        other.left += change;
        other.right += change;
        button->SetRect(other);
      }
      r.right = r.left + int32_t(width);
      column.header->SetRect(r);
      break;
    }
  }
}

void CPlayListDialog::LayoutHeaders() {
  const int32_t offset = GetTextOffset();
  // Without a text offset the standard widths stay as they are.
  if (offset < 1) return;
  const int32_t size = GetPlaylistFontSize();
  static constexpr int32_t kOrder[] = {1006, 1004, 1015, 1001, 1110, 1107, 1127};
  int32_t nextLeft = 0;
  bool first = true;
  for (int32_t control : kOrder) {
    CPlayListButton* header = nullptr;
    for (auto& button : m_columns.buttons)
      if (button->GetControlId() == control) header = button.get();
    // A missing header ends the layout here; the headers already placed keep their new rectangles.
    if (!header) return;
    RECT r = header->GetRect();
    const int32_t width = r.right - r.left;
    int32_t newWidth = width;
    // The first formula leaves the width unchanged at font size 9 and the second at size 8. At
    // size 13 a width of 50 becomes 64 by the first, and 90 becomes 140 by the second; control
    // 1127 keeps its width. The 64-bit product cannot overflow.
    if (control == 1006) newWidth = int32_t(int64_t(width) * (size + 5) / 14);
    else if (control != 1127) newWidth = int32_t(int64_t(width) * (size + 1) / 9);
    // Only the first header is shifted by the offset; each later one starts one pixel right of its
    // neighbour's edge. Hidden headers are found among the buttons too and keep their room.
    r.left = first ? r.left + offset : nextLeft;
    r.right = r.left + newWidth;
    header->SetRect(r);
    nextLeft = r.right + 1;
    first = false;
  }
}

void CPlayListDialog::FitFrameToColumns() {
  const CPlayListButton* firstHeader = nullptr;
  const CPlayListButton* lastHeader = nullptr;
  for (const ColumnInfo& column : m_columns.table) {
    if (column.id < 0) break;
    if (!column.IsShown()) continue;
    if (!firstHeader) firstHeader = column.header;
    lastHeader = column.header;
  }
  if (firstHeader && lastHeader && m_view) {
    // The frame changes by the difference between the columns' span and the grid's width: 640
    // against 600 widens it by 40, and a negative result narrows it. Without a grid view the
    // change is 0.
    const int32_t total = lastHeader->GetRect().right - firstHeader->GetRect().left;
    const int32_t gridWidth = grid.GetView() ? grid.GetView()->ClientRect().right : total;
    m_view->ResizeFrameWidth(total - gridWidth);
  }
  HKEY key = nullptr;
  // The key is opened and not created, so if it does not exist the defaults in memory stay as they
  // are.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPreferenceKey, &key) == ERROR_SUCCESS) {
    LoadSaveLineDefaults(key, false);
    RegCloseKey(key);
  }
}

// ---- a cell changed ----

void CPlayListDialog::ApplyControlEditor(CPlayListLine& line, bool setText, int32_t row) {
  const std::string control = line.FieldText(plcol::kControl);
  uintptr_t editor = kParameterEditorNumeric;
  std::string text;
  bool enabled = true;
  // These controls take no parameter: the cell is disabled and its text becomes empty. A control
  // not named in this chain, such as GPI, keeps the numeric editor and starts with an empty text.
  if (control == "End" || control == "Wait For Key" || control == "Skip" || control.empty()) {
    editor = kParameterEditorNone;
    enabled = false;
  } else if (control == "Delay" || control == "Timecode") {
    editor = kParameterEditorTimeCode;
    text = "00:00:00:00";
  } else if (control == "Loop") {
    editor = kParameterEditorLoop;
    text = "000,000";
  }
  line.SetItemData(plcol::kParameter, editor);
  // During an undo the text is left alone, since a fresh start value would overwrite the one being
  // restored. The editor kind and the enabled state are still brought in line with CONTROL.
  if (setText && !grid.IsUndoing()) {
    if (row >= 0) grid.ChangeCell(row, plcol::kParameter, text);
    else line.SetField(plcol::kParameter, text);
  }
  line.SetEnabled(plcol::kParameter, enabled);
}

LRESULT CPlayListDialog::OnCellChanged(WPARAM wParam, CPlayListLine* line) {
  // The column is the high word and the row the low word: 0x00020005 is column 2, row 5.
  const int32_t column = int32_t((wParam >> 16) & 0xFFFF);
  const int32_t row = int32_t(wParam & 0xFFFF);
  if (!line) line = grid.GetLineAt(row);
  if (!line) return 0;
  if (column == plcol::kControl) {
    if (!line->firstOfGroup && line->FieldText(plcol::kControl) != "GPI") {
      // Only the first line of a group carries a control, GPI lines excepted.
      grid.ChangeCell(row, plcol::kControl, "");
      grid.ChangeCell(row, plcol::kParameter, "");
      line->SetEnabled(plcol::kParameter, false);
      return 1;
    }
    ApplyControlEditor(*line, true, row);
    // A line whose CONTROL was changed loses its in and out times as editable cells; the test on
    // the in time stands for both.
    if (line->IsEnabled(plcol::kInTime)) {
      line->SetEnabled(plcol::kInTime, false);
      line->SetEnabled(plcol::kOutTime, false);
    }
    return 1;
  }
  // The defaults may fill cells here, but ApplyLineDefaults invalidates the row itself, so 0 is
  // still the right answer.
  if (column == plcol::kFileName) ApplyLineDefaults(line, row);
  return 0;
}

bool CPlayListDialog::ApplyLineDefaults(CPlayListLine* line, int32_t row) {
  // The defaults are meant for a line with a file, and they fill only cells that are empty.
  // CONTROL, CHANNEL and EFFECT are handled in this order because the channel step can disable
  // EFFECT, which the effect step then checks.
  if (!line || line->FieldText(plcol::kFileName).empty()) return false;
  bool filled = false;
  if (line->FieldText(plcol::kControl).empty()) {
    const bool useDefault = !m_defaults.control.empty();
    if (useDefault) {
      line->SetField(plcol::kControl, m_defaults.control);
    } else {
      line->SetField(plcol::kControl, "Delay");
      line->SetField(plcol::kParameter, "00:00:00:00");
      line->SetEnabled(plcol::kParameter, true);
      line->SetItemData(plcol::kParameter, kParameterEditorTimeCode);
    }
    // The usual CONTROL rules run as if the user had typed the text, which sets the PARAMETER
    // editor and its start text. The stored parameter must follow, or that start text would
    // replace it.
    OnCellChanged(WPARAM(uint32_t(plcol::kControl) << 16 | (uint32_t(row) & 0xFFFF)), line);
    if (useDefault && !m_defaults.parameter.empty()) line->SetField(plcol::kParameter, m_defaults.parameter);
    filled = true;
  }
  // While a playlist file is loading, an empty channel or effect is part of the file's data and is
  // not filled in.
  if (line->FieldText(plcol::kChannel).empty() && !m_loadingFile) {
    const std::string channel = WithoutBlanks(m_defaults.channel);
    line->SetField(plcol::kChannel, channel);
    // Without a channel, or with channel 0, there is nothing for a transition to act on, so EFFECT
    // and SPEED are emptied and disabled. The effect step below then skips the line.
    if (channel.find("->") == std::string::npos && (channel.empty() || channel == "0")) {
      line->SetField(plcol::kEffect, "");
      line->SetField(plcol::kSpeed, "");
      line->SetEnabled(plcol::kEffect, false);
      line->SetEnabled(plcol::kSpeed, false);
    }
    filled = true;
  }
  if (line->FieldText(plcol::kEffect).empty() && !m_loadingFile && line->IsEnabled(plcol::kEffect)) {
    line->SetField(plcol::kEffect, m_defaults.effect);
    // The text is applied before the registry is read, so that the stored settings go into the
    // transitions the line has now.
    line->ApplyEffectText(m_defaults.effect);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kPlayListCutEffectsKey, &key) == ERROR_SUCCESS) {
      if (CCutEffect* in = line->GetInEffect()) {
        // The keyframes are rebuilt after the settings are loaded, since those built earlier would
        // not reflect them. The in side runs from 100 to 0 and the out side from 0 to 100.
        SerializeCutEffectValue(*in, true, key, "IN");
        in->BuildKeyframes(100, 0);
      }
      if (CCutEffect* out = line->GetOutEffect()) {
        SerializeCutEffectValue(*out, true, key, "OUT");
        out->BuildKeyframes(0, 100);
      }
      RegCloseKey(key);
    }
    // A plain cut has no duration, so its SPEED is left alone. For other effects a speed already
    // there is kept without its spaces, and an empty one takes the default.
    if (!SameText(line->FieldText(plcol::kEffect), "Cut")) {
      std::string speed = WithoutBlanks(line->FieldText(plcol::kSpeed));
      if (speed.empty()) speed = m_defaults.speed;
      line->SetField(plcol::kSpeed, speed);
    }
    filled = true;
  }
  if (!filled) return false;
  grid.InvalidateRow(row);
  return true;
}

// ---- the view's commands ----

void CPlayListDialog::OnViewCommand(UINT id) {
  if (id == plcmd::kAddOffset) {
    m_timecodes.OnAddOffset(grid);
  } else if (id == plcmd::kSetAsDefault) {
    SetAsDefault();
  } else if (id == plcmd::kEffectProperties) {
    // With -1 the editor works on the focus row and then runs kApply; OnCommand passes the row
    // itself, and the edit then stays on that line.
    EditLineCutEffects(-1);
  } else {
    grid.OnCommand(id);
  }
  Changed();
}

void CPlayListDialog::OnUpdateViewCommand(CCmdUI* cmd) {
  if (!cmd) return;
  if (cmd->id != plcmd::kAddOffset) {
    if (cmd->id == plcmd::kSetAsDefault || cmd->id == plcmd::kEffectProperties) {
      // Both commands work on the focus row, so they are enabled only while it is an existing
      // line.
      int32_t row = -1;
      grid.GetFocusCell(&row, nullptr);
      cmd->Enable(row >= 0 && row < grid.GetLineCount());
      return;
    }
    grid.UpdateCommandUI(cmd);
    return;
  }
  int32_t focusColumn = -1;
  grid.GetFocusCell(nullptr, &focusColumn);
  const ColumnInfo* column = grid.GetColumn(focusColumn);
  const int32_t id = column ? column->id : -1;
  // Focus in one of the time columns or in PARAMETER is enough; the selection is not looked at
  // then.
  if (id == plcol::kParameter || id == plcol::kInTime || id == plcol::kOutTime) {
    cmd->Enable(true);
    return;
  }
  for (int32_t row = 0; row < grid.GetLineCount(); ++row) {
    const CPlayListLine* line = grid.GetLineAt(row);
    // Otherwise one fitting selected cell enables the command. A line with its in time enabled is
    // judged by that cell alone; on other lines a selected PARAMETER counts only under a Timecode
    // control.
    if (line->IsEnabled(plcol::kInTime)) {
      if (line->IsSelected(plcol::kInTime)) {
        cmd->Enable(true);
        return;
      }
    } else if (line->IsEnabled(plcol::kParameter) && line->IsSelected(plcol::kParameter) &&
               line->FieldText(plcol::kControl) == "Timecode") {
      cmd->Enable(true);
      return;
    }
  }
  cmd->Enable(false);
}

void CPlayListDialog::SetAsDefault() {
  int32_t row = -1;
  grid.GetFocusCell(&row, nullptr);
  // Only the cells selected on the focus row replace defaults; the others keep their value, and
  // all five are written at the end.
  CPlayListLine* line = grid.GetLineAt(row);
  if (!line) return;
  if (line->IsSelected(plcol::kChannel)) m_defaults.channel = line->FieldText(plcol::kChannel);
  if (line->IsSelected(plcol::kEffect)) {
    m_defaults.effect = line->FieldText(plcol::kEffect);
    HKEY key = nullptr;
    // The key is created if needed. The settings of both transitions are stored beside the
    // effect's name, where ApplyLineDefaults reads them again for a new line.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kPlayListCutEffectsKey, &key) == ERROR_SUCCESS) {
      if (CCutEffect* in = line->GetInEffect()) SerializeCutEffectValue(*in, false, key, "IN");
      if (CCutEffect* out = line->GetOutEffect()) SerializeCutEffectValue(*out, false, key, "OUT");
      RegCloseKey(key);
    }
  }
  if (line->IsSelected(plcol::kSpeed)) m_defaults.speed = line->FieldText(plcol::kSpeed);
  if (line->IsSelected(plcol::kParameter)) m_defaults.parameter = line->FieldText(plcol::kParameter);
  if (line->IsSelected(plcol::kControl)) m_defaults.control = line->FieldText(plcol::kControl);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPreferenceKey, &key) == ERROR_SUCCESS) {
    LoadSaveLineDefaults(key, true);
    RegCloseKey(key);
  }
}

void CPlayListDialog::LoadSaveLineDefaults(HKEY key, bool save) {
  constexpr size_t kLineDefaultLimit = 255;
  struct Value {
    const char* name;
    std::string* text;
  };
  const Value values[] = {{"PLAYLIST EFFECT", &m_defaults.effect},
                          {"PLAYLIST CONTROL", &m_defaults.control},
                          {"PLAYLIST PARAM", &m_defaults.parameter},
                          {"PLAYLIST SPEED", &m_defaults.speed},
                          {"PLAYLIST CHANNEL", &m_defaults.channel}};
  for (const Value& v : values) {
    if (save) {
      RegSetString(key, v.name, *v.text);
    } else {
      std::string text;
      // A value missing from the registry leaves the default in memory as it is.
      if (RegGetString(key, v.name, &text) != ERROR_SUCCESS) continue;
      // The stored default holds 255 characters at most: a longer one is refused, never cut.
      if (text.size() > kLineDefaultLimit) {
        PlayListHost().WriteLog(std::string("The playlist default \"") + v.name + "\" is longer than 255 characters and is not used.",
                                "Playlist", 1);
        continue;
      }
      *v.text = text;
    }
  }
}

// ---- cut effects ----

void CPlayListDialog::EditLineCutEffects(int32_t row) {
  // Remembered before the focus row is looked up, because `row` no longer shows afterwards whether
  // the caller chose the line.
  const bool given = row >= 0;
  if (!given) grid.GetFocusCell(&row, nullptr);
  CPlayListLine* line = grid.GetLineAt(row);
  if (!line) return;
  if (!line->GetCutEffectText().empty()) {
    // Effect text kept without transitions is applied first, so that the dialog can start from
    // real transitions where the line can now have them.
    line->ApplyEffectText(line->GetCutEffectText());
  }
  // Each side starts from the line's transition, else its own parameter record, else the EFFECT text.
  auto side = [line](bool out) {
    CCutEffectDlg::LineSlot slot;
    const CCutEffect* effect = out ? line->GetOutEffect() : line->GetInEffect();
    const CCutEffectParams* params = out ? line->GetOutParams() : line->GetInParams();
    const std::string text = line->FieldText(plcol::kEffect);
    const size_t slash = text.find('/');
    // "A/B" gives A for the in side and B for the out side; a text without a slash names both
    // sides.
    std::string name = slash == std::string::npos ? text : (out ? text.substr(slash + 1) : text.substr(0, slash));
    if (effect) {
      slot.name = effect->GetName();
      if (effect->GetParams()) slot.params = *effect->GetParams();
    } else if (auto defaults = CreateCutEffectParams(name)) {
      slot.name = name;
      slot.params = params ? *params : *defaults;
    }
    // Only a side with neither a transition nor a record of its own has its `primary` set from the
    // side; otherwise the stored value stands.
    if (!effect && !params) slot.params.primary = out;
    return slot;
  };
  CCutEffectDlg dialog(side(false), side(true));
  // Without a view or on Cancel the edit ends before the line's effects are replaced.
  if (!m_view || !m_view->RunCutEffectDialog(dialog)) return;
  const CCutEffectDlg::LineSlot& in = dialog.lineIn;
  const CCutEffectDlg::LineSlot& out = dialog.lineOut;
  const std::string text = in.name + "/" + out.name;
  // The old records go before the new effects are set, so that none of them outlives the choice.
  line->ClearCutEffectParams(true);
  line->SetInEffect(in.name, &in.params);
  line->SetOutEffect(out.name, &out.params);
  // Without the line's channel the choice is kept as the line's parameter records.
  if (!line->GetInEffect() && !line->GetOutEffect()) {
    // A side named "None" gets no record; the other side's parameters are copied, so they outlive
    // the dialog.
    line->SetCutEffectParams(text, in.name != "None" ? std::make_unique<CCutEffectParams>(in.params) : nullptr,
                             out.name != "None" ? std::make_unique<CCutEffectParams>(out.params) : nullptr);
  }
  line->SetField(plcol::kEffect, text);
  grid.InvalidateRow(row);
  // An edit started without a row is followed by kApply, which must come after the new text is in
  // the line.
  if (!given) grid.OnCommand(plcmd::kApply);
  Changed();
}

void CPlayListDialog::RefreshCutEffects(int32_t channel, bool release) {
  IPlayListHost& host = PlayListHost();
  // A release goes on without them: a closing document has already let go of its canvas, and the
  // lines must not keep transitions of its channels.
  if (!release && (!host.HasChannelManager() || !host.HasCanvasView())) return;
  std::string previous;
  bool exists = false;
  int32_t number = 0;
  for (int32_t row = 0; row < grid.GetLineCount(); ++row) {
    CPlayListLine* line = grid.GetLineAt(row);
    const std::string text = line->FieldText(plcol::kChannel);
    // Neighbouring lines with the same channel text share one lookup. Row 0 forces the first
    // lookup, because an empty channel there would equal the empty start value of `previous`.
    if (row == 0 || text != previous) {
      number = line->ChannelNumber();
      exists = host.HasChannel(number);
      previous = text;
    }
    // A refresh skips lines whose channel does not exist or is not the one asked for, with a
    // negative `channel` meaning all channels. A release skips no line, whatever `channel` says.
    if (!release && (!exists || (channel >= 0 && number != channel))) continue;
    if (!line->GetCutEffectText().empty()) {
      // A refresh turns the kept text into transitions before the records behind it are cleared; a
      // release only clears them.
      if (!release) line->ApplyEffectText(line->GetCutEffectText());
      line->ClearCutEffectParams(true);
    } else if (exists && !release) {
      line->SetupInEffect(number);
      line->SetupOutEffect(number);
    } else {
      // Only a release gets here, because a refresh has already skipped the lines without a
      // channel.
      line->ReleaseCutEffects();
    }
  }
}

// ---- a file dropped on FILE NAME ----

bool CPlayListDialog::IsFileCellAt(POINT point) const {
  if (!grid.GetView()) return false;
  CPlayListCtrl::Hit hit;
  if (!grid.HitTestFromParent(point, &hit)) return false;
  const ColumnInfo* column = grid.GetColumn(hit.columnIndex);
  return column && column->id == plcol::kFileName;
}

void CPlayListDialog::OnDropFile(POINT point, const std::string& path) {
  if (!grid.GetView()) return;
  CPlayListCtrl::Hit hit;
  if (!grid.HitTestFromParent(point, &hit)) return;
  const ColumnInfo* column = grid.GetColumn(hit.columnIndex);
  if (!column || column->id != plcol::kFileName || !hit.line) return;
  CPlayListLine* line = hit.line;
  // The drop state is set only after the last early return, so each path that sets it also clears
  // it at the end.
  line->SetDropState(plcol::kFileName, 2);
  // The field is cut to its limit, but the file below is opened with the full path.
  line->SetField(plcol::kFileName, path.substr(0, kPlayListFieldLimit));
  // A clip file starts with its header: a first byte of 9 or more, its length in frames at byte 4.
  std::ifstream file(path, std::ios::binary);
  unsigned char head[8] = {};
  // A file that cannot be opened or has fewer than 8 bytes leaves the out time as it was.
  if (file && file.read(reinterpret_cast<char*>(head), sizeof(head)) && head[0] >= 9) {
    // The bytes are joined with the lowest first, whatever the machine's byte order: 2C 01 00 00
    // is 300 frames, which is ten seconds at a rate of 30.
    const uint32_t frames = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
    PlayListTimeCode length;
    // The cap keeps a count above 0x7FFFFFFF from turning negative in the signed conversion.
    length.FromFrames(int(std::min<uint32_t>(frames, 0x7FFFFFFF)), 30.0f);
    line->SetField(plcol::kOutTime, length.text);
  }
  // Comes after the name is set, because ApplyLineDefaults refuses a line with an empty FILE NAME.
  ApplyLineDefaults(line, hit.row);
  if (m_view) m_view->RepaintRow(hit.row);
  line->SetDropState(plcol::kFileName, 0);
}

}  // namespace kesto
