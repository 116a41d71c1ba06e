/*
 * Splits text regions into words, checks each one and takes the user through the misspelt ones
 * window by window. Run hands each window to CheckWindow, which collects the words of a region,
 * asks the checker, selects a failing word and lets the host show the dialog. A replacement shifts
 * the positions behind it, so the region is collected afresh before the check goes on. Run and
 * CheckWindow share m_cancelled, m_dialogNeeded and m_total, which build up over the life of the
 * object. The Hunspell side also keeps the user word list, in memory and in its file.
 */
#include "text2d/SpellCheck.h"

#include <hunspell/hunspell.hxx>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "outside/velmar2dcg/LegacyRow.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/TextCodec.h"
#include "text2d/Window2D.h"

namespace kesto {

bool IsSpellWordCharacter(char16_t c) {
  if (c == u'\'') return true;
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  // In this range 0xD7 and 0xF7 are the multiplication and division signs; the rest are letters.
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  // The answer for the remaining characters depends on the C locale in force.
  return std::iswalpha(wint_t(c)) != 0;
}

bool IsSpellSeparator(char16_t c) {
  switch (c) {
    case u' ': case u'.': case u'?': case u'!': case u'"': case u'-': case u',': case 0: return true;
    default: return false;
  }
}

std::vector<SpellWord> CollectSpellWords(const CLegacyRowBased& region, uint16_t eraseGeneration) {
  std::vector<SpellWord> words;
  SpellWord current;
  // Closes the current run, keeping it only when check is true, and starts afresh either way. In
  // "abc1 def" the 1 is no separator, so "abc" is dropped; the blank then finds nothing to keep,
  // and "def" is kept at the row end.
  auto end = [&](bool check) {
    if (check && !current.text.empty()) words.push_back(current);
    current = {};
  };
  const std::vector<Paragraph>& paras = region.Paragraphs();
  for (int p = 0; p < int(paras.size()); ++p) {
    const auto& entries = paras[size_t(p)].entries;
    for (int i = 0; i < int(entries.size()); ++i) {
      const CLegacyRowEntry& entry = entries[size_t(i)];
      // Erased entries and pictures are passed over without ending the word. The range from..to
      // can therefore span more entries than text has characters.
      if (!entry.IsLive(eraseGeneration)) continue;
      CMyCharObj* character = entry.GetCharacter();
      if (!character) continue;  // pictures and other elements are not text
      const char16_t c = character->GetCode();
      if (IsSpellWordCharacter(c)) {
        if (current.text.empty()) current.from = {p, i};
        current.text.push_back(c);
        current.to = {p, i + 1};
        // A run longer than the word buffer is checked in pieces.
        if (current.text.size() == kSpellWordLimit) end(true);
        continue;
      }
      end(IsSpellSeparator(c));
    }
    end(true);  // the row changes
  }
  return words;
}

// ---- Hunspell ----

struct CHunspellChecker::Engine {
  // Stays null when the dictionary files are not found; the methods below test for that.
  std::unique_ptr<Hunspell> hunspell;
};

namespace {

// A file that cannot be opened gives an empty set. The set also drops duplicates and keeps the
// words sorted, so the file is written in a stable order.
std::set<std::string> ReadUserWords(const std::string& path) {
  std::set<std::string> words;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) words.insert(line);
  }
  return words;
}

// Writes the list next to itself and renames it over, so a crash never leaves half a list.
bool WriteUserWords(const std::string& path, const std::set<std::string>& words) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target(path);
  // A failure here is not examined, because opening the file below then fails and reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  const fs::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& word : words) out << word << '\n';
    // Flushing brings a write error, such as a full disk, into the stream state while the old list
    // is still untouched. The block then closes the stream before the rename.
    out.flush();
    if (!out) return false;
  }
  fs::rename(temporary, target, error);
  if (error) fs::remove(temporary, error);
  return !error;
}

}  // namespace

// Both dictionary files must exist, or the checker stays without an engine. SetSpellPath comes
// last because it adds the user words to that engine.
CHunspellChecker::CHunspellChecker(const std::string& folder, const std::string& language, const std::string& userList)
    : m_engine(std::make_unique<Engine>()) {
  const std::string base = folder + "/" + language;
  std::error_code error;
  if (std::filesystem::exists(base + ".aff", error) && std::filesystem::exists(base + ".dic", error))
    m_engine->hunspell = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
  SetSpellPath(userList);
}

CHunspellChecker::~CHunspellChecker() = default;

bool CHunspellChecker::IsReady() const { return m_engine->hunspell != nullptr; }

// The path is kept even without a dictionary, so AddUserWord can still write to it. Words from an
// earlier list stay in the engine, since nothing removes them.
void CHunspellChecker::SetSpellPath(const std::string& path) {
  m_userList = path;
  if (!m_engine->hunspell || path.empty()) return;
  for (const std::string& word : ReadUserWords(path)) m_engine->hunspell->add(word);
}

bool CHunspellChecker::Check(const std::u16string& word) {
  if (!m_engine->hunspell) return true;  // without a dictionary nothing is called misspelt
  return m_engine->hunspell->spell(Utf16ToUtf8(word));
}

std::vector<std::u16string> CHunspellChecker::Suggest(const std::u16string& word) {
  std::vector<std::u16string> out;
  if (!m_engine->hunspell) return out;
  for (const std::string& s : m_engine->hunspell->suggest(Utf16ToUtf8(word))) out.push_back(Utf8ToUtf16(s));
  return out;
}

// The engine learns the word first, so it counts as correct at once, even if saving fails. A line
// feed is refused because the file holds one word a line. Without a list path the word lives in
// memory only. The file is read again before writing, which keeps words added to it since it was
// loaded.
bool CHunspellChecker::AddUserWord(const std::u16string& word) {
  const std::string text = Utf16ToUtf8(word);
  if (text.empty() || text.find('\n') != std::string::npos) return false;
  if (m_engine->hunspell) m_engine->hunspell->add(text);
  if (m_userList.empty()) return true;
  std::set<std::string> words = ReadUserWords(m_userList);
  words.insert(text);
  return WriteUserWords(m_userList, words);
}

// ---- the correction dialog ----

CSpellCorrectionDlg::CSpellCorrectionDlg(std::u16string word, std::vector<std::u16string> suggestions)
    : m_word(std::move(word)), m_suggestions(std::move(suggestions)) {
  // With no suggestion the text starts as the word itself, so Change() answers Leave until
  // something else is entered.
  m_replacement = m_suggestions.empty() ? m_word : m_suggestions.front();
}

CSpellCorrectionDlg::Answer CSpellCorrectionDlg::Add(ISpellChecker& checker) const {
  checker.AddUserWord(m_word);
  return Answer::Leave;
}

// ---- the run ----

void CSpellCheck::Run(const std::vector<CWindow2D*>& windows) {
  for (CWindow2D* window : windows) {
    if (m_cancelled) break;
    if (window) CheckWindow(*window);
  }
  if (!m_dialogNeeded) m_host.ShowMessage(kSpellCheckComplete);
}

void CSpellCheck::CheckWindow(CWindow2D& window) {
  CVelmar2dCGDLObject& engine = window.Engine().DLObject();
  CMyElementOL& elements = engine.Elements();
  // Taken before the first replacement, so that the merge at the end covers every undo event from
  // here on.
  const int undoStart = engine.UndoEventIndex();
  int replacements = 0;
  // The template regions (1 on) first, then the main text (region 0).
  std::vector<int> order;
  for (int r = 1; r < elements.GetNumberOfTextRegions(); ++r) order.push_back(r);
  order.push_back(0);
  for (size_t o = 0; o < order.size() && !m_cancelled; ++o) {
    const int r = order[o];
    CLegacyRowBased* region = elements.GetTextRegionPtr(r);
    if (!region) continue;
    // A replacement changes the places after it: the words are collected again from there on.
    size_t skip = 0;
    // Each pass ends at the first successful replacement and starts another; a pass without one
    // ends the region.
    for (bool again = true; again && !m_cancelled;) {
      again = false;
      const std::vector<SpellWord> words = CollectSpellWords(*region, elements.m_wEraseGeneration);
      for (size_t w = skip; w < words.size() && !m_cancelled; ++w) {
        const SpellWord& word = words[w];
        if (m_checker.Check(word.text)) continue;
        m_dialogNeeded = true;
        region->Select(word.from, word.to);
        m_host.RedrawCanvas();
        CSpellCorrectionDlg dialog(word.text, m_checker.Suggest(word.text));
        const CSpellCorrectionDlg::Answer answer = m_host.AskCorrection(dialog);
        if (answer == CSpellCorrectionDlg::Answer::Cancel) {
          m_cancelled = true;
          break;
        }
        if (answer != CSpellCorrectionDlg::Answer::Replace) continue;
        // A refused replacement counts as left, and the present word list stays in use.
        if (!engine.ReplaceRange(r, word.from, word.to, dialog.Replacement())) continue;
        ++replacements;
        m_host.RedrawCanvas();
        // The replacement may hold several words or none: go on with the words after it.
        const std::vector<SpellWord> after = CollectSpellWords(*region, elements.m_wEraseGeneration);
        // One entry is counted for each UTF-16 unit of the replacement. If "teh" in "teh cat"
        // becomes "the old", end is index 7: "the" at 0 and "old" at 4 are skipped, and the next
        // pass starts with "cat" at 8. The replacement itself is not checked, so an unknown word
        // in it cannot bring the dialog up again and again.
        const CLegacyRowBased::Pos end{word.from.para, word.from.index + int(dialog.Replacement().size())};
        skip = 0;
        while (skip < after.size() && after[skip].from < end) ++skip;
        again = true;
        break;
      }
    }
  }
  // Reached after a cancel too, so replacements made before it still become one undo step.
  if (replacements > 0) {
    engine.MergeUndoSince(undoStart, CVelmar2dCGDLObject::ecSpelling);
    m_host.BeginTextEditUndo(window);
  } else {
    engine.ClearSelection();
  }
  m_total += replacements;
}

}  // namespace kesto
