// The outside caller's playlist update (0x803): rows of texts written into the first lines by column
// title, the lines of an earlier, longer update emptied. Nothing is recorded for undo and no cell
// change is reported.
#include <cstdlib>
#include <map>

#include "platform/Variant.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "effects/CutEffect.h"

namespace kesto {

namespace {

constexpr size_t kMaxUpdateNames = 32;

void Log(const std::string& text) {
  IPlayListHost& host = PlayListHost();
  if (host.IsLogging()) host.WriteLog(text, "Playlist", 1);
}

// The texts of a one-dimensional string array; none for another kind or shape.
std::optional<std::vector<std::string>> Strings(const Variant& value) {
  if (value.Type() != (VT_ARRAY | VT_BSTR)) return std::nullopt;
  const SafeArray* array = value.ArrayValue();
  if (!array || array->Dimensions() != 1) return std::nullopt;
  std::vector<std::string> texts;
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element)) || element.Type() != VT_BSTR) return std::nullopt;
    texts.push_back(element.Str());
  }
  return texts;
}

}  // namespace

void CPlayListCtrl::EmptyExternalLines(int32_t from, int32_t to) {
  for (int32_t row = from; row < to; ++row) {
    CPlayListLine* line = GetLineAt(row);
    if (!line) break;
    for (int32_t field = 0; field < line->FieldCount(); ++field) line->SetField(field, "");
  }
}

LRESULT CPlayListCtrl::OnExternalUpdate(const Variant* names, const Variant* rows) {
  Log("Playlist update Received");
  if (!names || !rows) return -1;
  if (names->IsEmpty() && rows->IsEmpty()) {
    EmptyExternalLines(0, m_externalLines);
    m_externalLines = 0;
    Invalidate(nullptr);
    m_view->UpdateWindow();
    Log("Playlist update finished");
    return 0;
  }
  if (rows->Type() != (VT_ARRAY | VT_VARIANT)) return -1;
  const std::optional<std::vector<std::string>> titles = Strings(*names);
  const SafeArray* rowArray = rows->ArrayValue();
  if (!titles || !rowArray || rowArray->Dimensions() != 1) return -1;

  // Each name's column by header title (exact, case counts); only the first 32 names count.
  std::map<std::string, int32_t> byTitle;
  for (int32_t c = 0; c < GetColumnCount(); ++c) {
    const ColumnInfo* column = GetColumn(c);
    if (column->header) byTitle.emplace(column->header->GetCaption(), column->id);
  }
  const size_t used = std::min(titles->size(), kMaxUpdateNames);
  std::vector<int32_t> target(used, -1);
  int32_t effectAt = -1, speedAt = -1;
  for (size_t i = 0; i < used; ++i) {
    const std::string& name = (*titles)[i];
    if (auto found = byTitle.find(name); found != byTitle.end()) target[i] = found->second;
    if (name == "Effect") effectAt = int32_t(i);
    if (name == "Speed") speedAt = int32_t(i);
  }

  // The whole table is checked before a line changes: every row a string array as long as the names,
  // and no more rows than lines.
  const int32_t given = int32_t(rowArray->TotalElements());
  if (given > GetLineCount()) return -1;
  std::vector<std::vector<std::string>> table;
  for (int32_t r = 0; r < given; ++r) {
    Variant row;
    if (FAILED(rowArray->GetAt(size_t(r), row))) return -1;
    std::optional<std::vector<std::string>> values = Strings(row);
    if (!values || values->size() != titles->size()) return -1;
    table.push_back(std::move(*values));
  }

  int32_t written = 0;
  for (const std::vector<std::string>& values : table) {
    CPlayListLine* line = GetLineAt(written);
    if (!line) break;
    line->ClearCutEffectParams(true);
    line->ApplyEffectText("None/None");
    int32_t speed = 15;
    for (size_t p = 0; p < used && p < values.size(); ++p) {
      if (target[p] < 0) continue;
      const std::string& value = values[p];
      line->SetField(target[p], value.substr(0, kPlayListFieldLimit));
      if (int32_t(p) == effectAt) {
        if (value != "Cut/Cut") line->ParseCutEffectParams(value);
        else line->SetField(target[p], "None/None");
      }
      if (int32_t(p) == speedAt) speed = int32_t(std::strtol(value.c_str(), nullptr, 10));
    }
    if (CCutEffectParams* in = line->GetInParams()) in->frames = speed;
    if (CCutEffectParams* out = line->GetOutParams()) out->frames = speed;
    ++written;
  }
  EmptyExternalLines(written, m_externalLines);
  m_externalLines = given;
  Invalidate(nullptr);
  m_view->UpdateWindow();
  return written < given ? -1 : given;
}

}  // namespace kesto
