/*
 * Stores a playlist to an archive and loads it back in two stages. Storing and reading walk the
 * same order: window format, grid format, line count, each line's texts and cut-effect records,
 * the groups, then the relative-to text. The read methods are const and only fill a
 * PlayListFileData, throwing ArchiveException on bad input; the apply methods then replace the
 * grid's content from it. A file that fails to read therefore leaves the open playlist as it was.
 * Applying moves the parameters out of the data, so one data object serves for one apply.
 */
#include "playlist/PlayListFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#include "effects/CutEffectRecord.h"
#include "platform/Archive.h"
#include "playlist/PlayListArchive.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

[[noreturn]] void BadFile(ArchiveException::Cause cause, const char* what) { throw ArchiveException(cause, what); }

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The part must not be empty, or the loop would find it at the same place forever. The search
// resumes at the cut, so a match formed across it stays: taking "ab" out of "aabb" leaves "ab".
void RemoveAll(std::string& text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// Accepts 0 up to the highest known format; a larger word is refused rather than read with the
// wrong layout.
DWORD ReadFormatWord(Archive& ar, DWORD highest, const char* what) {
  if (ar.Remaining() < 4) BadFile(ArchiveException::badFormat, "playlist file cut short");
  DWORD word = 0;
  ar >> word;
  if (word > highest) BadFile(ArchiveException::badIndex, what);
  return word;
}

// The side names of an EFFECT text with "/" that name a transition (empty: none on that side).
struct EffectSides {
  // False for a text without a slash; no cut-effect records follow such a line.
  bool split = false;
  std::string in, out;
};
// Writer and reader both decide from this which records exist, so changing the names
// CreateCutEffectParams knows also changes the layout expected of existing files. The first slash
// splits: "A/B/C" has "B/C" as its out name, and "None/None" is split with both names empty.
EffectSides SidesOf(const std::string& effect) {
  EffectSides sides;
  const size_t slash = effect.find('/');
  if (slash == std::string::npos) return sides;
  sides.split = true;
  auto named = [](const std::string& name) { return name != "None" && CreateCutEffectParams(name) != nullptr ? name : std::string(); };
  sides.in = named(effect.substr(0, slash));
  sides.out = named(effect.substr(slash + 1));
  return sides;
}

// The ten effect values after the EFFECT text.
void WriteEffectValues(Archive& ar, const CPlayListLine& line) {
  int32_t values[kEffectParamCount] = {};
  line.GetEffectParams(plcol::kEffect, values);
  for (int32_t v : values) ar << LONG(v);
}

}  // namespace

// The name decides first: ".cpl" anywhere in it, in any case, is enough, so "show.CPL.bak" counts.
// Otherwise the modification time decides, so a copy that gets a new time no longer counts as
// older. A file whose status can't be read is not older.
bool IsOlderPlayListFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (Lower(name).find(".cpl") != std::string::npos) return true;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  std::tm cutoff{};
  // tm_year counts from 1900 and tm_mon from 0, so 99, 0 and 29 mean midnight at the start of 29
  // January 1999.
  cutoff.tm_year = 1999 - 1900;
  cutoff.tm_mon = 0;
  cutoff.tm_mday = 29;
  cutoff.tm_isdst = 0;  // local standard time
  const std::time_t limit = std::mktime(&cutoff);
  return limit != std::time_t(-1) && status.st_mtime < limit;
}

// ---- the grid's part ----

void CPlayListCtrl::StoreFileLines(Archive& ar) {
  ar << DWORD(plfile::kGridFormat);
  const int32_t count = GetLineCount();
  WritePlayListTextLine(ar, std::to_string(count));
  for (int32_t row = 0; row < count; ++row) {
    const CPlayListLine* line = GetLineAt(row);
    // No column ids are stored. The reader matches texts to columns by position alone, so changing
    // the grid's columns or their order shifts existing files.
    for (int32_t c = 0; c < GetColumnCount(); ++c) {
      const int32_t id = m_columns[size_t(c)]->id;
      WritePlayListTextLine(ar, line->FieldText(id));
      if (id == plcol::kEffect) WriteEffectValues(ar, *line);
    }
    std::string effect = line->FieldText(plcol::kEffect);
    if (effect.empty()) continue;
    // The text was already written with this mark; the reader strips it too before working out the
    // sides, so both arrive at the same records.
    RemoveAll(effect, "(Sabr)");
    // One record for each side the EFFECT text names, so that a reader finds what the text promises:
    // the line's own parameters, else its transition's, else the transition's defaults.
    const EffectSides sides = SidesOf(effect);
    if (!sides.split) continue;
    const bool ownParams = !line->GetCutEffectText().empty();
    for (bool out : {false, true}) {
      const std::string& name = out ? sides.out : sides.in;
      if (name.empty()) continue;
      const CCutEffectParams* params = ownParams ? (out ? line->GetOutParams() : line->GetInParams()) : nullptr;
      CCutEffect* effectObject = out ? line->GetOutEffect() : line->GetInEffect();
      // An effect object with another name is passed over, as its parameters belong to a different
      // transition than the record names.
      if (!params && effectObject && SameName(effectObject->GetName(), name)) params = effectObject->GetParams();
      std::unique_ptr<CCutEffectParams> defaults;
      if (!params) {
        defaults = CreateCutEffectParams(name);
        // Defaults get false on the in side and true on the out side, the same split the reader
        // falls back to.
        if (defaults) defaults->primary = out;
        params = defaults.get();
      }
      StoreCutEffectRecord(ar, nullptr, params, name);
    }
  }
  m_groups.Serialize(ar, count);
}

void CPlayListCtrl::ReadFileLines(Archive& ar, PlayListFileData& data) const {
  // An older file has no format word; it counts as format 0 and so carries no effect values.
  data.gridFormat = data.older ? 0 : ReadFormatWord(ar, plfile::kGridFormat, "playlist grid format unknown");
  const bool effectValues = !data.older && data.gridFormat > 1;
  const std::string countText = RequirePlayListTextLine(ar, 16);
  char* end = nullptr;
  // strtol reports overflow only through errno and never resets it, so it is cleared first. "12"
  // passes; "12x", an empty text and a number too big for long are refused.
  errno = 0;
  const long count = std::strtol(countText.c_str(), &end, 10);
  if (countText.empty() || end == countText.c_str() || *end != '\0' || errno != 0)
    BadFile(ArchiveException::badSchema, "playlist line count missing");
  // The count is checked against the bytes left before anything is reserved: 1000 lines of 20
  // columns need at least 20000 bytes. The negative test comes first, as the cast would turn -1
  // into a huge value.
  const int32_t columns = GetColumnCount();
  // Every text line takes at least its line feed.
  if (count < 0 || count > plfile::kMaxLines || uint64_t(count) * uint64_t(std::max(columns, 1)) > ar.Remaining())
    BadFile(ArchiveException::badFormat, "playlist line count does not fit the file");
  data.lines.clear();
  data.lines.reserve(size_t(count));
  for (long row = 0; row < count; ++row) {
    PlayListFileLine line;
    // Without stored values the line keeps -1 throughout and hasEffectParams false, and
    // ApplyFileLines then leaves the effect values alone.
    line.effectParams.fill(-1);
    for (int32_t c = 0; c < columns; ++c) {
      std::string text = RequirePlayListTextLine(ar, kPlayListFieldLimit);
      // Applies to every column, but only when the whole text is this word.
      if (text == "Preload") text = "Skip";
      line.texts.push_back(std::move(text));
      if (m_columns[size_t(c)]->id == plcol::kEffect && effectValues) {
        if (ar.Remaining() < 4 * kEffectParamCount) BadFile(ArchiveException::badFormat, "playlist effect values cut short");
        for (int32_t& v : line.effectParams) {
          LONG value = 0;
          ar >> value;
          v = value;
        }
        line.hasEffectParams = true;
      }
    }
    const int32_t effectIndex = ColumnIndexOfId(plcol::kEffect);
    std::string effect = effectIndex >= 0 ? line.texts[size_t(effectIndex)] : std::string();
    RemoveAll(effect, "(Sabr)");
    if (effectIndex >= 0) line.texts[size_t(effectIndex)] = effect;
    // Only these two effects keep their SPEED text; ApplyFileLines empties and disables that cell
    // on other lines.
    line.squeeze = SameName(effect, "Fsq-In") || SameName(effect, "Fsq-Out");
    // The records that follow must be the ones the EFFECT text names, else the file is out of step.
    const EffectSides sides = SidesOf(effect);
    if (sides.split) {
      for (bool out : {false, true}) {
        const std::string& name = out ? sides.out : sides.in;
        if (name.empty()) continue;
        // Never null here, since SidesOf keeps only names for which the same call gave parameters.
        auto params = CreateCutEffectParams(name);
        const std::string read = LoadCutEffectRecord(ar, *params);
        if (!SameName(read, name)) BadFile(ArchiveException::badFormat, "playlist cut-effect record does not match its EFFECT text");
        (out ? line.outParams : line.inParams) = std::move(params);
      }
      // Exactly one side may be primary. If both flags are equal, both true or both false, the out
      // side gets it; flags that already differ stay as read.
      if (line.inParams && line.outParams && line.inParams->primary == line.outParams->primary) {
        line.outParams->primary = true;
        line.inParams->primary = false;
      }
      // Stays empty when no record was read, as with "None/None".
      if (line.inParams || line.outParams) line.cutEffectText = effect;
    }
    data.lines.push_back(std::move(line));
  }
  // The groups are read onto single groups of the lines read.
  auto groups = std::make_unique<CPlayListGroupManager>();
  for (long row = 0; row < count; ++row) groups->InsertLine(int32_t(row));
  groups->Serialize(ar, int32_t(count));
  data.groups = std::move(groups);
}

void CPlayListCtrl::ApplyFileLines(PlayListFileData& data, const std::function<void(CPlayListLine&, int32_t)>& perLine) {
  ClearAllLines();
  {
    std::lock_guard<std::mutex> lock(m_linesLock);
    m_lines.clear();
  }
  m_groups.ReplaceAll(nullptr);
  // The earlier value is put back at the end, so a hold set by the caller outlasts this load.
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  for (size_t row = 0; row < data.lines.size(); ++row) {
    PlayListFileLine& read = data.lines[row];
    auto line = MakeLine();
    for (size_t c = 0; c < read.texts.size() && c < m_columns.size(); ++c) line->SetField(m_columns[c]->id, read.texts[c]);
    if (read.hasEffectParams) line->SetEffectParams(plcol::kEffect, read.effectParams.data());
    line->SetCutEffectParams(read.cutEffectText, std::move(read.inParams), std::move(read.outParams));
    // The pointer is taken before the move, because the unique_ptr can't be used afterwards.
    CPlayListLine* placed = line.get();
    InsertLineAt(int32_t(row), std::move(line));
    if (perLine) perLine(*placed, int32_t(row));
    // Set after perLine, so these states have the last word on the two cells.
    placed->SetEnabled(plcol::kEffect, true);
    placed->SetEnabled(plcol::kSpeed, read.squeeze);
    if (!read.squeeze) placed->SetField(plcol::kSpeed, "");
  }
  // Done after the last insert, so the file's groups replace whatever grouping the inserts left.
  if (data.groups) {
    auto state = std::make_unique<PlayListGroups>();
    data.groups->CopyTo(*state);
    m_groups.ReplaceAll(std::move(state));
  }
  RefreshGroups();
  m_redrawHeld = held;
  m_undo.Clear();
  SetAllSelection(false);
  SetTargetCell(0, 0);
  UpdateFocus();
  Invalidate(nullptr);
}

// ---- the window's part ----

void CPlayListDialog::StoreFile(Archive& ar) {
  ar << DWORD(plfile::kWindowFormat);
  grid.StoreFileLines(ar);
  // An unchecked box is stored as an empty text, so its old entry is not kept in the file.
  ar.WriteString(m_timecodes.IsRelativeChecked() ? m_timecodes.GetRelativeTo() : std::string());
}

void CPlayListDialog::ReadFile(Archive& ar, PlayListFileData& data) const {
  const DWORD format = data.older ? kWindowFormatOlder : ReadFormatWord(ar, plfile::kWindowFormat, "playlist window format unknown");
  grid.ReadFileLines(ar, data);
  // With other formats relativeTo stays as the data came in.
  if (format == 2) {
    if (ar.Remaining() < 1) BadFile(ArchiveException::badFormat, "playlist relative-to text missing");
    std::string text;
    ar.ReadString(text);
    if (text.size() > kPlayListFieldLimit) BadFile(ArchiveException::badFormat, "playlist relative-to text too long");
    data.relativeTo = std::move(text);
  }
}

void CPlayListDialog::ApplyFile(PlayListFileData& data) {
  m_loadingFile = true;
  IPlayListHost& host = PlayListHost();
  grid.ApplyFileLines(data, [this, &host](CPlayListLine& line, int32_t row) {
    ApplyControlEditor(line, false);
    // A global GPI used as a playlist input only warns.
    const std::string control = line.FieldText(plcol::kControl);
    const std::string parameter = line.FieldText(plcol::kParameter);
    const size_t input = parameter.find(" - Input");
    if (control.find("GPI") != std::string::npos && input != std::string::npos) {
      // For "3 - Input 2" the part before the mark is "3", giving GPI 3; a part without a leading
      // number gives 0.
      const int32_t number = std::atoi(parameter.substr(0, input).c_str());
      if (host.GetGlobalGpi(number) != 0) {
        char text[160];
        std::snprintf(text, sizeof(text), "Use of GPI %d on line %d of this playlist may yield unexpected results",
                      int(number), int(row + 1));
        host.ShowMessage(text, "Global GPI Conflict!");
      }
    }
  });
  m_loadingFile = false;
  m_timecodes.SetRelativeTo(data.relativeTo);
  RefreshCutEffects(-1, false);
  Changed();
}

}  // namespace kesto
