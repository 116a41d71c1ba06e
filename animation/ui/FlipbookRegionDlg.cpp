/*
 * Works out a numbered file sequence from the paths of its first and last file. ChooseFirst splits
 * the first path and lets FindLastFile search the same folder for the highest number; ChooseLast
 * sets the last path directly. Validate splits both paths again and, when they fit together,
 * stores the prefix, the number range and the digit count.
 */
#include "animation/ui/FlipbookRegionDlg.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

namespace kesto {
namespace {

// Accepts both separators. "shots/a001.tga" gives 6, a bare name gives 0.
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The path without ".extension" (the point after the last separator).
std::string Stem(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < NameStart(path) ? path : path.substr(0, dot);
}

std::string Extension(const std::string& path) {
  // A point before the name belongs to a folder, so "v1.2/frame" has no extension.
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < NameStart(path) ? std::string() : path.substr(dot + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Static, so the values are shared by all instances and outlast each of them.
int32_t CFlipbookRegionDlg::s_loop = 0;
int32_t CFlipbookRegionDlg::s_embed = 0;

// "shot0042" gives start 4, count 4 and number 42. Without digits the start is the name's length,
// the number is 0 and the result is false.
bool CFlipbookRegionDlg::TrailingDigits(const std::string& name, size_t* start, size_t* count, int32_t* number) {
  size_t begin = name.size();
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  *start = begin;
  *count = name.size() - begin;
  long long value = 0;
  // Clamping at each step keeps long digit runs from overflowing.
  for (size_t i = begin; i < name.size(); ++i) value = std::min<long long>(value * 10 + (name[i] - '0'), INT_MAX);
  *number = int32_t(value);
  return *count > 0;
}

void CFlipbookRegionDlg::SplitFirst() {
  if (m_firstPath.empty()) return;
  // The folder keeps its final separator, so folder plus name gives the path again.
  m_firstFolder = m_firstPath.substr(0, NameStart(m_firstPath));
  m_firstExtension = Extension(m_firstPath);
}

void CFlipbookRegionDlg::SplitLast() {
  if (m_lastPath.empty()) return;
  m_lastFolder = m_lastPath.substr(0, NameStart(m_lastPath));
  m_lastExtension = Extension(m_lastPath);
}

// "shots/a001.tga" gives the prefix "shots/a" and the pattern "shots/a*.tga". SplitFirst must have
// set the extension before.
void CFlipbookRegionDlg::BuildPrefix() {
  const std::string stem = Stem(m_firstPath);
  size_t start = 0, count = 0;
  int32_t number = 0;
  TrailingDigits(stem, &start, &count, &number);
  m_prefix = stem.substr(0, start);
  m_searchPattern = m_prefix + "*." + m_firstExtension;
}

void CFlipbookRegionDlg::DigitSelection(size_t* start, size_t* length) const {
  size_t count = 0;
  int32_t number = 0;
  // The stem is the beginning of the path, so these offsets are valid in the full path too.
  TrailingDigits(Stem(m_firstPath), start, &count, &number);
  *length = count;
}

void CFlipbookRegionDlg::ChooseFirst(const std::string& path) {
  m_firstPath = path;
  SplitFirst();
  FindLastFile();
  size_t start = 0, count = 0;
  DigitSelection(&start, &count);
  m_digitCount = int32_t(count);
}

void CFlipbookRegionDlg::ChooseLast(const std::string& path) {
  m_lastPath = path;
  SplitLast();
}

// False has two meanings: no higher file was found, or a last path that already begins with the
// prefix was kept.
bool CFlipbookRegionDlg::FindLastFile() {
  if (m_firstPath.empty()) return false;
  BuildPrefix();
  if (!m_lastPath.empty() && m_lastPath.rfind(m_prefix, 0) == 0) return false;
  m_lastPath.clear();
  size_t start = 0, count = 0;
  int32_t best = 0;
  TrailingDigits(Stem(m_firstPath), &start, &count, &best);
  const std::string firstName = m_firstPath.substr(NameStart(m_firstPath));
  const std::string stemName = m_prefix.substr(NameStart(m_prefix));
  const std::string extension = Lower(m_firstExtension);
  std::error_code error;
  const std::filesystem::path folder = m_firstFolder.empty() ? std::filesystem::path(".") : std::filesystem::path(m_firstFolder);
  // A folder that can't be read, or a failing step, ends the loop through the error code; a match
  // found earlier still counts.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The files the pattern "prefix*.extension" lists.
    if (name == firstName || name.rfind(stemName, 0) != 0 || Lower(Extension(name)) != extension) continue;
    int32_t number = 0;
    if (!TrailingDigits(Stem(name), &start, &count, &number)) continue;
    // The best number starts as the first file's own: from 010, file 009 is passed over and 015
    // beats 012.
    if (number > best) {
      best = number;
      m_lastPath = m_firstFolder + name;
    }
  }
  if (m_lastPath.empty()) return false;
  SplitLast();
  return true;
}

std::string CFlipbookRegionDlg::LastFileFilter() const {
  const std::string extension = Lower(m_firstExtension);
  if (extension == "bmp") return "Bitmap files (*.bmp)";
  if (extension == "tga") return "Targa files (*.tga)";
  if (extension == "tif") return "Tiff files (*.tif)";
  return {};
}

// The first failed check decides the reason, which may be null.
bool CFlipbookRegionDlg::Validate(std::string* reason) {
  auto refuse = [&](const char* text) {
    if (reason) *reason = text;
    return false;
  };
  SplitFirst();
  SplitLast();
  if (m_firstFolder != m_lastFolder) return refuse("Selected files must reside in the same directory.");
  if (m_firstExtension != m_lastExtension) return refuse("Selected files must have same extension.");
  // Numbers must be zero-padded: a099 to a100 passes, a99 to a100 does not.
  if (m_firstPath.size() != m_lastPath.size()) return refuse("File names must have the same length.");
  const std::string firstStem = Stem(m_firstPath);
  const std::string lastStem = Stem(m_lastPath);
  size_t firstStart = 0, firstCount = 0, lastStart = 0, lastCount = 0;
  int32_t first = 0, last = 0;
  TrailingDigits(firstStem, &firstStart, &firstCount, &first);
  TrailingDigits(lastStem, &lastStart, &lastCount, &last);
  const std::string prefix = firstStem.substr(0, firstStart);
  if (lastStart != firstStart || lastStem.substr(0, lastStart) != prefix)
    return refuse("Selected files must contain the same non-numerical substring.");
  // Names without digits both count as 0 and are refused here.
  if (first >= last) return refuse("Ending file name must end with a larger number.");
  // Reached only when all checks passed, so a refusal keeps the earlier prefix and numbers.
  m_prefix = prefix;
  m_firstNumber = first;
  m_lastNumber = last;
  m_digitCount = int32_t(firstCount);
  if (reason) reason->clear();
  return true;
}

}  // namespace kesto
