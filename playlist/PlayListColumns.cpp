/*
 * Builds the playlist grid's column table and the header buttons above it. StandardPlayListColumns
 * makes the rows, BuildStandardColumnSet attaches buttons to them, and AddCustomColumn later
 * brings the reserved custom rows into use one by one. Rows are found by using the column id as an
 * index, so the table's order and the plcol ids have to agree. The set owns the buttons, while the
 * table only points at them.
 */
#include "playlist/PlayListColumns.h"

namespace kesto {

// The time code limit of 11 is the length of "00:00:00:00". For numeric editors the blanks in the
// default text count: three for the speed column, two for plcol::kQuon. The parameter column has
// an empty default and falls through to the general limit.
size_t ColumnInfo::TextLimit() const {
  if (editorClass == kTimeCodeEdit) return 11;
  // The numeric editor's default text gives its length.
  if (editorClass == kPopupNumeric && !defaultText.empty()) return defaultText.size();
  return kPlayListFieldLimit;
}

const std::vector<std::string>& PlayListControlChoices() {
  static const std::vector<std::string> choices{"Wait For Key", "Delay", "Loop", "Timecode", "Skip",
                                                "End",          "Goto",  "GPI",  ""};
  return choices;
}

const std::vector<std::string>& PlayListEffectChoices() {
  static const std::vector<std::string> choices{"Fsq-In", "Fsq-Out", "None",  "Dissolve", "Static",
                                                "Push",   "Wipe",    "Hinge", "Page Turn"};
  return choices;
}

// The two flags are independent: with channel 4 but not 3 the list is "1", "2", "4" and the empty
// choice.
std::vector<std::string> PlayListChannelChoices(bool hasChannel3, bool hasChannel4) {
  std::vector<std::string> choices{"1", "2"};
  if (hasChannel3) choices.push_back("3");
  if (hasChannel4) choices.push_back("4");
  choices.push_back("");
  return choices;
}

// The push order is part of the contract, since other functions index this table by column id. A
// new column must be inserted at the position its id names.
std::vector<ColumnInfo> StandardPlayListColumns(const std::vector<std::string>& channelChoices) {
  auto column = [](int32_t id, int32_t kind, bool notify, std::string text, std::string editor = {},
                   std::vector<std::string> choices = {}) {
    ColumnInfo info;
    info.id = id;
    info.kind = kind;
    info.notify = notify;
    info.defaultText = std::move(text);
    info.editorClass = std::move(editor);
    info.choices = std::move(choices);
    return info;
  };
  std::vector<ColumnInfo> table;
  table.push_back(column(plcol::kLine, kColumnLine, false, ""));
  table.push_back(column(plcol::kControl, kColumnChoice, true, "", {}, PlayListControlChoices()));
  table.push_back(column(plcol::kParameter, kColumnText, false, "", kPopupNumeric));
  table.push_back(column(plcol::kEffect, kColumnChoice, false, "", {}, PlayListEffectChoices()));
  table.push_back(column(plcol::kSpeed, kColumnText, false, "   ", kPopupNumeric));
  table.push_back(column(plcol::kFileName, kColumnText, true, "", kPopupEdit));
  table.push_back(column(plcol::kInTime, kColumnText, true, "00:00:00:00", kTimeCodeEdit));
  table.push_back(column(plcol::kOutTime, kColumnText, false, "00:00:00:00", kTimeCodeEdit));
  table.push_back(column(plcol::kChannel, kColumnChoice, false, "", {}, channelChoices));
  table.push_back(column(plcol::kQuon, kColumnText, false, "  ", kPopupNumeric));
  // Custom rows are reserved with id -1 and get their real id only in AddCustomColumn.
  for (int32_t i = 0; i < plcol::kCustomCount; ++i) table.push_back(column(-1, kColumnCustom, true, ""));
  return table;
}

// Takes the next reserved row in order, so the first name gets kFirstCustom, the second the one
// after it. Once all are used it returns false and changes nothing.
bool PlayListColumnSet::AddCustomColumn(const std::string& name) {
  if (customCount >= plcol::kCustomCount) return false;
  ColumnInfo& column = table[size_t(plcol::kFirstCustom + customCount)];
  column.id = plcol::kFirstCustom + customCount;
  // A table made without buttons has no headers to update, yet the column is still counted.
  if (column.header) {
    column.header->SetCaption(name);
    column.header->Enable(true);
    column.header->Show(true);
  }
  ++customCount;
  return true;
}

PlayListColumnSet BuildStandardColumnSet(const std::vector<std::string>& channelChoices, int32_t headerHeight) {
  struct Header {
    int32_t id;
    int32_t control;
    const char* caption;
    int32_t width;
  };
  static constexpr Header kHeaders[] = {
      {plcol::kLine, 1006, "Line", 40},        {plcol::kControl, 1004, "Control", 96},
      {plcol::kParameter, 1015, "Parameter", 96}, {plcol::kEffect, 1001, "Effect", 130},
      {plcol::kSpeed, 1110, "", 30},           {plcol::kFileName, 1107, "File Name", 250},
      {plcol::kChannel, 1127, "Channel", 60},
  };
  PlayListColumnSet set;
  set.table = StandardPlayListColumns(channelChoices);
  int32_t x = 0;
  // Headers are laid side by side: Line spans 0 to 40, Control 40 to 136, and Channel ends at 702,
  // where the first custom header begins. The two time columns and plcol::kQuon get no button
  // here.
  for (const Header& h : kHeaders) {
    auto button = std::make_unique<CPlayListButton>(h.control, h.caption, RECT{x, 0, x + h.width, headerHeight});
    x += h.width;
    // The raw pointer is taken before the move empties the local. It stays valid when the vector
    // grows, because only the unique_ptr moves, not the button, but it must not outlive
    // set.buttons.
    set.table[size_t(h.id)].header = button.get();
    set.buttons.push_back(std::move(button));
  }
  // The custom headers stay hidden and disabled until the layout text names them.
  for (int32_t i = 0; i < plcol::kCustomCount; ++i) {
    auto button = std::make_unique<CPlayListButton>(1175 + i, "", RECT{x, 0, x + 80, headerHeight});
    button->Show(false);
    button->Enable(false);
    x += 80;
    set.table[size_t(plcol::kFirstCustom + i)].header = button.get();
    set.buttons.push_back(std::move(button));
  }
  return set;
}

}  // namespace kesto
