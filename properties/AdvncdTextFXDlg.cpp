#include "properties/AdvncdTextFXDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Archive.h"
#include "scene/Node.h"

namespace kesto {
namespace {

constexpr const char* kBuiltInNames[CAdvncdTextFXDlg::kBuiltInCount] = {
    "None", "Horizontal Blur", "Vertical Blur", "Drop Down", "Push Up", "Slide Left", "Slide Right", "Kern Left",
    "Kern Right"};

// Reads or writes the pair of records; false (with the records untouched on a read) on any failure.
bool TransferFile(const std::string& path, bool loading, TextEffectRecord& in, TextEffectRecord& out) {
  try {
    FileStream file(path, loading ? FileStream::read : FileStream::write);
    Archive ar(file, loading ? Archive::load : Archive::store);
    if (loading) {
      TextEffectRecord a = in, b = out;
      TextEffectFile::Read(ar, a, b);
      in = a;
      out = b;
    } else {
      TextEffectFile::Write(ar, in, out);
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
}

TextEffectRecord CAdvncdTextFXDlg::BuiltIn(int index, int defaultOffset) {
  TextEffectRecord r;
  r.SetName(kBuiltInNames[index]);
  r.valid = 1;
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
  for (int i = 0; i < kBuiltInCount; ++i) {
    m_rows.push_back(kBuiltInNames[i]);
    m_records[i] = BuiltIn(i, m_defaultOffset);
  }
  selectedRow = 0;
  if (effectsFolder.empty()) return;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(effectsFolder, error))
    if (entry.path().extension() == TextEffectFile::kExtension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    TextEffectRecord a, b;
    if (!TransferFile(file.string(), true, a, b)) continue;
    if (a.IsValid()) {
      a.use = 0;
      AddRecord(a);
    }
    if (b.IsValid()) {
      b.use = 1;
      AddRecord(b);
    }
  }
  selectedRow = 0;
}

int CAdvncdTextFXDlg::AddRecord(const TextEffectRecord& record) {
  const std::string name = record.GetName();
  if (name.empty()) return -1;
  auto found = std::find(m_rows.begin(), m_rows.end(), name);
  if (found == m_rows.end()) {
    m_rows.push_back(name);
    m_records[int(m_rows.size()) - 1] = record;
    return selectedRow = int(m_rows.size()) - 1;
  }
  const int row = int(found - m_rows.begin());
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
  fs::path file = fs::path(name).filename();
  if (file.empty() || file == "." || file == "..") return {};
  if (file.extension() != TextEffectFile::kExtension) file += TextEffectFile::kExtension;
  return (base / file).string();
}

bool CAdvncdTextFXDlg::Save(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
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
    record.duration = std::max(duration, largest * record.characterDelay);
    return (rows - 1) * record.rowDelay + record.duration + 1;
  }
  const int c = largest * record.characterDelay;
  const int n = c != 0 ? (rows - 1) * record.rowDelay + c : rows * record.rowDelay;
  record.duration = std::max({duration, n, c});
  return record.duration;
}

int CAdvncdTextFXDlg::NodeLength(const CNode* node) { return node ? node->GetOutFrame() - node->GetInFrame() : 0; }

namespace {

void SetNodeLength(CNode* node, int length) {
  if (node) node->SetOutFrame(node->GetInFrame() + length, false, false);
}

}  // namespace

int CAdvncdTextFXDlg::FitNode(CNode* node, const std::vector<int>& characterRows, int openingLength) {
  const int length = NodeLength(node);
  const int d = EffectLength(in, characterRows), e = EffectLength(out, characterRows), f = d + e;
  const auto storeDurations = [&] {
    if (in.IsValid()) in.duration = d;
    if (out.IsValid()) out.duration = e;
  };
  if (length < f) {
    SetNodeLength(node, f);
  } else if (f < length) {
    if (openingLength < f) SetNodeLength(node, f);
    else if (openingLength > f) SetNodeLength(node, openingLength);
    else storeDurations();
  } else {
    storeDurations();
  }
  return NodeLength(node);
}

void CAdvncdTextFXDlg::RestoreNode(CNode* node, int openingLength) { SetNodeLength(node, openingLength); }

int CAdvncdTextFXDlg::ScalingCode(bool to, bool from, bool& vertical, bool horizontal) {
  if (!to && !from) return TextEffectRecord::kNoScaling;
  if (horizontal) return vertical ? (to ? 5 : 6) : (to ? 3 : 4);
  vertical = true;
  return to ? 1 : 2;
}

void CAdvncdTextFXDlg::ReadScaling(int code, bool& to, bool& from, bool& vertical, bool& horizontal) {
  to = code == 1 || code == 3 || code == 5;
  from = code == 2 || code == 4 || code == 6;
  horizontal = code >= 3 && code <= 6;
  vertical = code == 1 || code == 2 || code == 5 || code == 6;
}

}  // namespace kesto
