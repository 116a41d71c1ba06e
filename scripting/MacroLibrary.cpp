/*
 * Reads macro source into records and writes edited macros back into the same text. ParseDocument
 * gives the text to the script engine, then walks its lines and stores each macro's parts as
 * offsets, lengths and line numbers; Publish hands the records to the owner. The editing methods
 * change the editor's text and then shift the stored positions, so every change of the text must
 * be followed by the matching shift. Reloads parse all registered documents again and can be held
 * back by a deferral. The free functions at the end of the library part check the engine and the
 * shot box before they call in.
 */
#include "scripting/MacroLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "outside/vbscript/ScriptEngine.h"
#include "platform/Registry.h"
#include "scripting/HotKeyText.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

// Not owned here. Null until SetMacroShotBoxModel is called, so the functions below dereference it
// only after CheckLibraryEngine or a null test of their own.
CMacroShotBox* g_shotBoxModel = nullptr;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Offsets into the whole text. Spans adjoin: each starts where the one before it ends, so the
// length of a run of lines is the last end minus the first start.
struct LineSpan {
  size_t start;
  size_t end;  // past the line break
};

// CR LF, a lone CR and a lone LF each end a line.
std::vector<LineSpan> SplitLines(const std::string& text) {
  std::vector<LineSpan> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back({start, i + 1});
    start = i + 1;
  }
  // A last line without a break still gets a span, while a text that ends in a break gets no empty
  // line after it: "a\r\nb" gives 0 to 3 and 3 to 4.
  if (start < text.size()) lines.push_back({start, text.size()});
  return lines;
}

// The text with string literals and comments blanked (same length, line breaks kept), so that words
// in them neither end a macro nor start or declare anything.
std::string CodeOnly(const std::string& text) {
  std::string code = text;
  bool inString = false, inComment = false;
  for (char& c : code) {
    if (c == '\r' || c == '\n') {
      // Neither a string nor a comment runs past its line, so an unclosed quote blanks only the
      // rest of that line.
      inString = inComment = false;
      continue;
    }
    if (inComment) {
      c = ' ';
    } else if (inString) {
      if (c == '"') inString = false;  // a doubled quote closes and opens again
      c = ' ';
    } else if (c == '"') {
      inString = true;
      c = ' ';
    } else if (c == '\'') {
      inComment = true;
      c = ' ';
    }
  }
  return code;
}

// Widened to 64 bits before the multiplication so that a large offset cannot overflow; offset 50
// of 200 gives 25, and an empty text counts as done.
int Percent(size_t offset, size_t length) { return length == 0 ? 100 : int(uint64_t(offset) * 100 / length); }

int32_t ResetScriptEngine() {
  CScriptSite* site = GetScriptSite();
  if (site == nullptr) return int32_t(kMacroErrNoEngine);
  if (!IsMacroExecutionEnabled()) return int32_t(kMacroErrDisabled);
  return site->LoadConstants();
}

// The first missing condition decides the code that is answered. Zero also promises that
// g_shotBoxModel is not null, which the callers rely on.
int32_t CheckLibraryEngine() {
  if (GetScriptSite() == nullptr) return int32_t(kMacroErrNoEngine);
  if (!GetMacrosEnabled()) return int32_t(kMacroErrDisabled);
  if (g_shotBoxModel == nullptr) return int32_t(kMacroErrNoShotBox);
  return 0;
}

// The six patterns of the line walk.
struct MacroPatterns {
  CRegexExpr start, description, end, icon, hotKey, declaration;
  bool Compile() {
    // The DESC, ICON and HKEY patterns heed case and must be matched against the raw text, because
    // CodeOnly blanks comments. The end pattern is compiled without groups, since only the hit
    // counts. No pattern is anchored, so words may stand before the match on its line.
    return start.Compile(" *(sub|function) +([a-zA-Z_]+[a-zA-Z0-9_]*)", REG_EXTENDED | REG_ICASE) &&
           description.Compile(" *'DESC:(.*)", REG_EXTENDED) &&
           end.Compile(" *end +(sub|function)", REG_EXTENDED | REG_ICASE | REG_NOSUB) &&
           icon.Compile(" *'ICON: *([^ ]*)", REG_EXTENDED) && hotKey.Compile(" *'HKEY: *([^ ]*)", REG_EXTENDED) &&
           declaration.Compile(" *(public|private) +([a-zA-Z_]+[a-zA-Z0-9_, ]*)", REG_EXTENDED | REG_ICASE);
  }
};

// "Public Sub X" and "Private Function Y" start procedures; they declare nothing.
bool DeclaresProcedure(const std::string& names) {
  // The whole first word is compared, so "Sub Draw" is a procedure but "subtotal, rate" is a list
  // of variables.
  const size_t end = names.find_first_of(" ,");
  const std::string first = names.substr(0, end);
  return SameIgnoringCase(first, "sub") || SameIgnoringCase(first, "function");
}

}  // namespace

// ---- elements and records ----

void CHotKeyElement::SetText(const std::string& value) {
  // The text and the key code made from it are set together, so a changed text cannot leave an old
  // code behind.
  text = value;
  code = TextToHotKey(value);
}

CProcedureElement* CProcedureData::Find(const std::string& key) const {
  for (const auto& element : elements)
    if (element->key == key) return element.get();
  return nullptr;
}

// Answers null from index 32 on, even when the record holds more parts.
CProcedureElement* CProcedureData::At(size_t index) const {
  return index < 32 && index < elements.size() ? elements[index].get() : nullptr;
}

// The key of the first part decides. A record without parts is no globals record, so a new one is
// recognized only once its first line has been added.
bool CProcedureData::IsGlobals() const { return !elements.empty() && elements.front()->key.rfind("GLOBAL", 0) == 0; }

// ---- expressions ----

CRegexExpr::~CRegexExpr() {
  if (m_ready) regfree(&m_compiled);
}

bool CRegexExpr::Compile(const std::string& pattern, int flags) {
  // The earlier expression is released before regcomp overwrites it. m_ready turns true only after
  // success, so neither a later Compile nor the destructor frees an expression that failed to
  // compile.
  if (m_ready) regfree(&m_compiled);
  m_ready = false;
  m_pattern = pattern;
  m_flags = flags;
  const int error = regcomp(&m_compiled, pattern.c_str(), flags);
  if (error != 0) {
    char text[256];
    regerror(error, &m_compiled, text, sizeof text);
    m_error = text;
    return false;
  }
  m_ready = true;
  return true;
}

// Answers 1 for a hit, 0 for none and -1 for an error, whose text is kept in m_error. The groups
// of the previous match are dropped first, so after a miss Group answers an empty text.
int CRegexExpr::Match(const std::string& text, size_t begin, size_t end) {
  m_groups.clear();
  m_offsets.clear();
  if (!m_ready) {
    m_error = "Expression not compiled";
    return -1;
  }
  // One entry is needed even without groups, because REG_STARTEND reads the range to search from
  // the first one. The text is therefore searched in place, and the offsets found count from its
  // start, not from begin.
  std::vector<regmatch_t> matches((m_flags & REG_NOSUB) ? 1 : m_compiled.re_nsub + 1);
  matches[0].rm_so = regoff_t(begin);
  matches[0].rm_eo = regoff_t(end);
  const int result = regexec(&m_compiled, text.c_str(), matches.size(), matches.data(), REG_STARTEND);
  if (result == REG_NOMATCH) return 0;
  if (result != 0) {
    char message[256];
    regerror(result, &m_compiled, message, sizeof message);
    m_error = message;
    return -1;
  }
  if (m_flags & REG_NOSUB) return 1;
  for (const regmatch_t& match : matches) {
    // A group that took no part in the match still gets an entry, so that the later groups keep
    // their numbers.
    if (match.rm_so < 0) {
      m_groups.emplace_back();
      m_offsets.push_back(0);
      continue;
    }
    m_groups.push_back(text.substr(size_t(match.rm_so), size_t(match.rm_eo - match.rm_so)));
    m_offsets.push_back(size_t(match.rm_so));
  }
  return 1;
}

// The reference points into this object and holds only until the next Match; copy the text to keep
// it longer.
const std::string& CRegexExpr::Group(size_t index) const {
  static const std::string kNone;
  return index < m_groups.size() ? m_groups[index] : kNone;
}

// ---- the library ----

bool CMacroLibrary::IsRegistered(const CScriptEditorDoc* document) const {
  return std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end();
}

CScriptEditorDoc* CMacroLibrary::GetDocument(size_t index) const {
  return index < m_documents.size() ? m_documents[index] : nullptr;
}

bool CMacroLibrary::GetGlobal(size_t index, std::string& line) const {
  if (index >= m_globals.size()) {
    line.clear();
    return false;
  }
  line = m_globals[index];
  return true;
}

// Compares the name exactly, case included, with the text of the "SUB0" part. A record that has
// lost this part, as after DeleteProcedure, is not found.
CProcedureData* CMacroLibrary::FindMacro(const CScriptEditorDoc* document, const std::string& name) const {
  for (const auto& record : m_records) {
    if (record->document != document) continue;
    if (const CProcedureElement* sub = record->Find("SUB0"); sub && sub->text == name) return record.get();
  }
  return nullptr;
}

// Takes the document's globals record along with its macros. The lines in m_globals belong to the
// whole library and stay.
void CMacroLibrary::DropRecords(const CScriptEditorDoc* document) {
  std::erase_if(m_records, [document](const auto& record) { return record->document == document; });
  std::erase_if(m_reserved, [document](const CReserved& reserved) { return reserved.document == document; });
}

void CMacroLibrary::AddGlobal(CScriptEditorDoc* document, const std::string& line) {
  CProcedureData* globals = nullptr;
  for (const auto& record : m_records)
    if (record->document == document && record->IsGlobals()) globals = record.get();
  if (globals == nullptr) {
    m_records.push_back(std::make_unique<CProcedureData>(document, int(m_records.size()) + 1, this));
    globals = m_records.back().get();
  }
  int number = 0;
  size_t offset = 0;
  for (const auto& element : globals->elements) {
    if (element->text == line) return;
    number += element->lineCount;
    offset += element->length;
  }
  char key[16];
  std::snprintf(key, sizeof key, "GLOBAL%02d", number);
  auto element = std::make_unique<CProcedureElement>(key, number, 1, offset, line.size());
  element->SetText(line);
  globals->elements.push_back(std::move(element));
}

// Splits one declaration into a line for each name: "Public" with "a, b" gives "Public a\r\n" and
// "Public b\r\n". Each line goes once into the library's list and, when a document is given, into
// that document's globals record.
void CMacroLibrary::AddDeclarations(CScriptEditorDoc* document, const std::string& keyword, const std::string& names) {
  std::string list;
  for (char c : names)
    if (c != ' ') list += c;
  size_t start = 0;
  // The comma position is capped at the size of the list, so the last name moves start to size + 1
  // and ends the loop. Empty names between commas are skipped.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    start = comma + 1;
    if (name.empty()) continue;
    const std::string line = Trimmed(keyword + " " + name) + "\r\n";
    if (std::find(m_globals.begin(), m_globals.end(), line) == m_globals.end()) m_globals.push_back(line);
    if (document != nullptr) AddGlobal(document, line);
  }
}

// Looks at the first line only and answers 1 when it was a declaration, otherwise 0. No document
// is passed on, so the names enter only the library's list.
int CMacroLibrary::ParseGlobalLine(const std::string& text) {
  CRegexExpr declaration;
  if (!declaration.Compile(" *(public|private) +([a-zA-Z_]+[a-zA-Z0-9_, ]*)", REG_EXTENDED | REG_ICASE)) return 0;
  const std::string code = CodeOnly(text);
  const size_t end = std::min(code.find_first_of("\r\n"), code.size());
  if (declaration.Match(code, 0, end) != 1 || DeclaresProcedure(declaration.Group(2))) return 0;
  AddDeclarations(nullptr, declaration.Group(1), declaration.Group(2));
  return 1;
}

// Loads the document's code into the engine, then rebuilds its records from the text. The engine
// says which procedures can be macros; the line walk finds where they stand. Answers the engine's
// result, or an error code. A failure before the old records are dropped leaves them as they were.
int32_t CMacroLibrary::ParseDocument(CScriptEditorDoc* document, const Progress& progress) {
  if (document == nullptr) return int32_t(kMacroErrInternal);
  auto report = [&](const char* text, int percent) {
    if (progress) progress(text, percent);
  };
  document->SetDeclaresGlobals(false);
  const std::string text = document->View().GetText();
  report("Loading Macros", -1);
  CScriptSite* site = GetScriptSite();
  if (site == nullptr) return int32_t(kMacroErrNoEngine);
  if (!IsMacroExecutionEnabled()) return int32_t(kMacroErrDisabled);
  const int32_t added = site->AddCode(text);
  if (added < 0) return added;

  // The records of an earlier parse no longer match the text.
  DropRecords(document);
  std::vector<std::string> candidates;
  for (const vbs::ScriptEngine::ProcedureInfo& procedure : site->Engine().Procedures()) {
    // A macro is started without arguments and gives nothing back, so only plain procedures are
    // candidates. The names of the others are kept as reserved for this document.
    if (procedure.hasReturnValue || procedure.argumentCount > 0) {
      m_reserved.push_back({document, procedure.name});
      continue;
    }
    candidates.push_back(procedure.name);
    if (GetMacroEngineHost().IsLogging()) GetMacroEngineHost().WriteLog("Macros", 1, "Discovered: " + procedure.name);
  }
  const uint32_t startTicks = MacroTickCount();

  MacroPatterns patterns;
  if (!patterns.Compile()) return int32_t(kMacroErrRegexFailed);
  report("Parsing macro elements...", -1);
  // Both strings have the same length, so spans and offsets found in one hold in the other.
  // Statements are looked for in code, the marked comment lines in text.
  const std::string code = CodeOnly(text);
  const std::vector<LineSpan> lines = SplitLines(text);
  const size_t count = lines.size();
  size_t line = 0;
  for (; line < count; ++line) {
    const LineSpan span = lines[line];
    // Tested before the start pattern, which is why DeclaresProcedure is needed: "Public Sub Draw"
    // fits the declaration pattern too and must fall through to the start test below.
    if (patterns.declaration.Match(code, span.start, span.end) == 1 &&
        !DeclaresProcedure(patterns.declaration.Group(2))) {
      AddDeclarations(document, patterns.declaration.Group(1), patterns.declaration.Group(2));
      document->SetDeclaresGlobals(true);
      report(nullptr, Percent(span.start, text.size()));
      continue;
    }
    const int started = patterns.start.Match(code, span.start, span.end);
    if (started < 0) return int32_t(kMacroErrRegexFailed);
    if (started == 0) continue;
    const std::string keyword = patterns.start.Group(1);
    const std::string name = patterns.start.Group(2);

    // The header lines have a fixed order: any number of DESC lines, then at most one ICON and at
    // most one HKEY line. A line out of this order ends the header, so an ICON line after the HKEY
    // line becomes part of the body.
    size_t next = line + 1;
    std::string description;
    const size_t descStart = next;
    while (next < count && patterns.description.Match(text, lines[next].start, lines[next].end) == 1) {
      // The group runs to the end of the span and takes the line break with it, so the
      // descriptions of several lines stay separate lines in the joined text.
      description += patterns.description.Group(1);
      ++next;
    }
    const size_t descLines = next - descStart;
    std::string icon;
    const size_t iconLine = next;
    const bool hasIcon = next < count && patterns.icon.Match(text, lines[next].start, lines[next].end) == 1;
    if (hasIcon) icon = Trimmed(patterns.icon.Group(1)), ++next;
    std::string hotKey;
    const size_t hotKeyLine = next;
    const bool hasHotKey = next < count && patterns.hotKey.Match(text, lines[next].start, lines[next].end) == 1;
    if (hasHotKey) hotKey = patterns.hotKey.Group(1), ++next;
    const size_t bodyStart = next;
    while (next < count && patterns.end.Match(code, lines[next].start, lines[next].end) != 1) ++next;
    // The line index still stands on the Sub line here, and that is what is stored as the last
    // parsed line below.
    if (next >= count) break;  // no End line: the parse stops here
    const size_t endLine = next;

    // The engine's spelling may differ in case from the source; the record keeps the spelling of
    // the source. A function or a procedure with arguments gets no record, but its lines are
    // skipped all the same.
    const bool isMacro = SameIgnoringCase(keyword, "sub") &&
                         std::any_of(candidates.begin(), candidates.end(),
                                     [&](const std::string& candidate) { return SameIgnoringCase(candidate, name); });
    if (isMacro) {
      auto record = std::make_unique<CProcedureData>(document, int(m_records.size()) + 1, this);
      auto add = [&](std::unique_ptr<CProcedureElement> element, const std::string& value) {
        element->SetText(value);
        record->elements.push_back(std::move(element));
      };
      const LineSpan sub = span;
      add(std::make_unique<CProcedureElement>("SUB0", int(line), int(endLine - line), sub.start,
                                              lines[endLine].end - sub.start),
          name);
      add(std::make_unique<CProcedureElement>("NAME", int(line), 1, sub.start, sub.end - sub.start), name);
      // An absent part gets first line -1, no lines, length 0 and the offset where it would stand.
      // ReplaceElementText can then insert it at that place like any other part.
      const size_t descOffset = descLines ? lines[descStart].start : sub.end;
      const size_t descEnd = descLines ? lines[descStart + descLines - 1].end : sub.end;
      add(std::make_unique<CProcedureElement>("DESC", descLines ? int(descStart) : -1, int(descLines), descOffset,
                                              descEnd - descOffset),
          description);
      const size_t iconOffset = hasIcon ? lines[iconLine].start : descEnd;
      const size_t iconEnd = hasIcon ? lines[iconLine].end : descEnd;
      add(std::make_unique<CProcedureElement>("ICON", hasIcon ? int(iconLine) : -1, hasIcon ? 1 : 0, iconOffset,
                                              iconEnd - iconOffset),
          icon);
      const size_t hotKeyOffset = hasHotKey ? lines[hotKeyLine].start : iconEnd;
      const size_t hotKeyEnd = hasHotKey ? lines[hotKeyLine].end : iconEnd;
      auto hotKeyElement = std::make_unique<CHotKeyElement>("HKEY", hasHotKey ? int(hotKeyLine) : -1,
                                                            hasHotKey ? 1 : 0, hotKeyOffset, hotKeyEnd - hotKeyOffset);
      // Taken before the part moves into the record. The move hands over the ownership only, so
      // the pointer stays good for reading the code once the text is set.
      CHotKeyElement* hotKeyPart = hotKeyElement.get();
      add(std::move(hotKeyElement), hotKey);
      record->hotKey = hotKeyPart->code;
      const size_t bodyOffset = lines[bodyStart].start;
      const size_t bodyLength = lines[endLine].start - bodyOffset;
      add(std::make_unique<CProcedureElement>("CODE", int(bodyStart), int(endLine - bodyStart), bodyOffset,
                                              bodyLength),
          text.substr(bodyOffset, bodyLength));
      m_records.push_back(std::move(record));
    }
    // The loop's own step then goes to the line after End, so nothing inside a procedure is taken
    // for a declaration or a start.
    line = endLine;
    report(nullptr, Percent(lines[endLine].start, text.size()));
  }

  CScriptEditorDoc::ParseEnd& end = document->LastParse();
  // Capped because the index equals the line count after a complete walk: with 10 lines the last
  // line is 9. An empty text gives 0.
  end.lastLine = int(std::min(line, count ? count - 1 : 0));
  end.textLength = text.size();
  const bool terminated = text.empty() || text.back() == '\r' || text.back() == '\n';
  end.unterminatedLength = terminated || lines.empty() ? 0 : lines.back().end - lines.back().start;
  char done[64];
  std::snprintf(done, sizeof done, "Loaded: %u milliseconds", unsigned(MacroTickCount() - startTicks));
  report(done, 100);
  return added;
}

// Registers the document and, if it has code or asks for a reset, loads it. A reset first has the
// owner save or drop the other documents that are no plain files. If that is refused, the document
// stays registered but is not parsed, and the abort code is answered.
int32_t CMacroLibrary::AddDocument(CScriptEditorDoc* document) {
  if (document == nullptr) return int32_t(kMacroErrInternal);
  // Keeps ReloadIfStale from starting a reload while this call is under way, for instance from
  // within a question to the user. Every path must reach the matching decrement.
  ++m_busy;
  int32_t result = 0;
  if (document->AsksReset() && !document->IsPlainFile() && m_owner != nullptr) {
    std::vector<CScriptEditorDoc*> others;
    for (CScriptEditorDoc* other : m_documents)
      if (other != document && !other->IsPlainFile()) others.push_back(other);
    if (m_owner->SaveOrDropDocuments(others) != 0) result = int32_t(kMacroErrAbort);
  }
  if (!IsRegistered(document)) m_documents.push_back(document);
  if (result == 0 && (document->HasCode() || document->AsksReset())) {
    if (document->AsksReset()) {
      // A reset means parsing every document, so under a deferral it is only counted and
      // EndDeferral does the work. Without a reset only this document is parsed.
      if (m_deferralDepth <= 0) {
        result = ReloadAll();
        Publish(nullptr);
      } else {
        ++m_pendingReloads;
      }
    } else {
      result = ParseDocument(document, m_owner ? m_owner->ProgressCallback() : Progress());
      if (m_owner) m_owner->ProgressText("Updating Macros...");
      Publish(document);
    }
  }
  --m_busy;
  return result;
}

// Entries, registration and records go at once, deferral or not; only the reload of the remaining
// documents can wait. The pointer is no longer held here afterwards.
int32_t CMacroLibrary::RemoveDocument(CScriptEditorDoc* document) {
  if (document == nullptr) return int32_t(kMacroErrInternal);
  if (m_owner) m_owner->DropDocumentEntries(document);
  std::erase(m_documents, document);
  DropRecords(document);
  if (m_deferralDepth > 0) {
    ++m_pendingReloads;
    return 0;
  }
  const int32_t result = ReloadAll();
  Publish(nullptr);
  return result;
}

// Does the same removal as RemoveDocument but neither reloads nor counts a reload for later.
void CMacroLibrary::ForgetDocument(CScriptEditorDoc* document) {
  if (m_owner) m_owner->DropDocumentEntries(document);
  std::erase(m_documents, document);
  DropRecords(document);
}

// Parses all registered documents again, after dropping their records. Callers follow it with
// Publish, since the owner is not handed the new records here. A failing document is reported and
// the loop goes on, so the answer can be 0 although one of them failed.
int32_t CMacroLibrary::ReloadAll() {
  // The flag stops a nested call, so each way out below has to set it back.
  if (m_closing || m_reloading) return 0;
  m_reloading = true;
  Clear(false);
  // The engine is reset only while no globals are known; otherwise the documents are loaded into
  // the engine as it stands.
  if (m_globals.empty()) {
    if (const int32_t reset = ResetScriptEngine(); reset != 0) {
      m_reloading = false;
      return reset;
    }
  }
  // Walks a copy, because the owner is called inside the loop and a change to m_documents would
  // invalidate the iterators.
  for (CScriptEditorDoc* document : std::vector<CScriptEditorDoc*>(m_documents)) {
    if (m_owner) m_owner->ProgressText(document->GetPathName().c_str());
    const int32_t result = ParseDocument(document, m_owner ? m_owner->ProgressCallback() : Progress());
    if (result == 0) continue;
    // Takes the present modification mark even after a failure, as Publish does for the documents
    // it handed over.
    document->SetLastLoaded(document->LastModified());
    // While the owner applies its entries, the error goes back to the caller instead of into a
    // message, and the remaining documents are not parsed.
    if (m_owner && m_owner->IsApplyingEntries()) {
      m_reloading = false;
      return result;
    }
    char message[160];
    std::snprintf(message, sizeof message, "Macro load failed: 0x%x, ", unsigned(result));
    GetMacroEngineHost().ShowError(message + document->GetPathName() + "\n" + GetMacroEngineErrorText());
  }
  m_reloading = false;
  return 0;
}

// The document only selects whose entries are dropped first, null standing for all of them; the
// records of all documents are then handed to the owner. The numbering of the shot boxes starts
// again only with null.
int32_t CMacroLibrary::Publish(CScriptEditorDoc* document) {
  if (m_owner == nullptr) return 0;
  m_owner->DropDocumentEntries(document);
  if (document == nullptr) m_nextShotBoxNumber = kHighestShotBoxNumber;
  std::vector<CScriptEditorDoc*> handed;
  for (const auto& record : m_records) {
    const CProcedureElement* sub = record->Find("SUB0");
    // Passes over globals records and over macros whose "SUB0" part was removed by
    // DeleteProcedure.
    if (sub == nullptr) continue;
    auto textOf = [&](const char* key) {
      const CProcedureElement* element = record->Find(key);
      return element ? element->text : std::string();
    };
    const int32_t added = m_owner->AddMacro(record->document, sub->text, textOf("DESC"), textOf("ICON"),
                                            record->sequence, record->hotKey, textOf("CODE"));
    // An abort ends the handing over, but the documents that already had a macro accepted are
    // still marked as loaded below.
    if (uint32_t(added) == kMacroErrAbort) break;
    if (std::find(handed.begin(), handed.end(), record->document) == handed.end()) handed.push_back(record->document);
  }
  for (CScriptEditorDoc* doc : handed) doc->SetLastLoaded(doc->LastModified());
  return 0;
}

int32_t CMacroLibrary::ReloadIfStale() {
  // No reload while a document is being added, a macro runs or the library closes, as it would
  // replace the records in use. The same holds during a recording as long as there is a script
  // site.
  if (m_busy > 0 || IsMacroRunning() || m_closing) return 0;
  if (m_owner && m_owner->IsRecording() && GetScriptSite() != nullptr) return 0;
  const bool stale =
      std::any_of(m_documents.begin(), m_documents.end(), [](const CScriptEditorDoc* doc) { return doc->IsStale(); });
  if (!stale) return 0;
  if (m_deferralDepth > 0) {
    ++m_pendingReloads;
    return 0;
  }
  const int32_t result = ReloadAll();
  Publish(nullptr);
  return result;
}

// m_globals is left alone, which is what lets ReloadAll tell whether the engine may be reset.
void CMacroLibrary::Clear(bool notify) {
  m_records.clear();
  m_reserved.clear();
  if (notify && m_owner) m_owner->DropDocumentEntries(nullptr);
}

int32_t CMacroLibrary::ResetEngineIfNoGlobals(bool force) {
  if (!force && !m_globals.empty()) return 0;
  return ResetScriptEngine();
}

void CMacroLibrary::EndDeferral() {
  // Only the outermost end acts, and it makes one reload out of all that were counted: three
  // documents removed under a deferral cost a single pass.
  if (--m_deferralDepth > 0 || m_pendingReloads == 0) return;
  m_pendingReloads = 0;
  ReloadAll();
  Publish(nullptr);
}

// ---- functions ----

CMacroShotBox* GetMacroShotBoxModel() { return g_shotBoxModel; }
void SetMacroShotBoxModel(CMacroShotBox* shotBox) { g_shotBoxModel = shotBox; }

int32_t AddMacroDocument(CScriptEditorDoc* document) {
  if (const int32_t check = CheckLibraryEngine(); check != 0) return check;
  return g_shotBoxModel->Library().AddDocument(document);
}

int32_t RemoveMacroDocument(CScriptEditorDoc* document) {
  if (const int32_t check = CheckLibraryEngine(); check != 0) return check;
  return g_shotBoxModel->Library().RemoveDocument(document);
}

bool IsMacroDocument(const CScriptEditorDoc* document) {
  return CheckLibraryEngine() == 0 && g_shotBoxModel->Library().IsRegistered(document);
}

int32_t NotifyMacroDocumentSaved(CScriptEditorDoc* document, bool post) {
  if (const int32_t check = CheckLibraryEngine(); check != 0) return check;
  return g_shotBoxModel->RefreshDocument(document, post);
}

// Holds reloads back while the edits are stored and the user is asked, since saving may add or
// remove documents. On agreement the counted reloads are discarded as no longer needed; on refusal
// EndDeferral makes up for them. Without an engine or a shot box there is nothing to ask, and
// closing is allowed.
bool CanCloseMacroShotBox() {
  if (CheckLibraryEngine() != 0) return true;
  CMacroLibrary& library = g_shotBoxModel->Library();
  library.BeginDeferral();
  g_shotBoxModel->StoreEdits();
  if (g_shotBoxModel->SaveOrDropChanges()) {
    library.ClearPendingReloads();
    return true;
  }
  library.EndDeferral();
  return false;
}

int32_t NotifyMacroShotBoxBeforeSave() {
  if (const int32_t check = CheckLibraryEngine(); check != 0) return check;
  return g_shotBoxModel->Library().ReloadIfStale();
}

std::string MacroRegistryKeyPath(const std::string& section) {
  std::string key = "Software\\Velmar\\Kesto\\Macros";
  return section.empty() ? key : key + "\\" + section;
}

}  // namespace kesto

namespace kesto {

// With openOnly a missing key is a failure; otherwise it is created. On success the caller owns
// the key and must close it with RegCloseKey; on failure *key is not touched.
int32_t OpenMacroRegistryKey(const std::string& section, bool openOnly, void** key) {
  HKEY opened = nullptr;
  const std::string path = MacroRegistryKeyPath(section);
  const LONG result =
      openOnly ? RegOpenKeyEx(HKEY_CURRENT_USER, path, &opened) : RegCreateKeyEx(HKEY_CURRENT_USER, path, &opened);
  if (result != ERROR_SUCCESS) return int32_t(kMacroErrUnknownFailure);
  *key = opened;
  return 0;
}

bool SaveMacroShotBoxState(bool closing) {
  // Done before the registry work, so the closing mark is set even when the key cannot be opened.
  if (closing && g_shotBoxModel != nullptr) g_shotBoxModel->Library().SetClosing();
  void* key = nullptr;
  if (OpenMacroRegistryKey("Shot Box", false, &key) != 0) return false;
  const bool written = RegSetDword(static_cast<HKEY>(key), "Visible", 0) == ERROR_SUCCESS;
  RegCloseKey(static_cast<HKEY>(key));
  return written;
}

}  // namespace kesto

// ---- rewriting the source ----

namespace kesto {
namespace {

// The line index of an offset: the line breaks before it, a CR LF counting once.
int LineAt(const std::string& text, size_t offset) {
  int line = 0;
  offset = std::min(offset, text.size());
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Every line of the text after the prefix, each with its own break; the whole ends with CR LF.
std::string PrefixedLines(const std::string& prefix, const std::string& text, int& count) {
  std::string out;
  count = 0;
  for (const LineSpan& span : SplitLines(text)) {
    out += prefix + text.substr(span.start, span.end - span.start);
    ++count;
  }
  // An empty text still gives one line holding just the prefix, so an empty description is written
  // as "'DESC:\r\n". With an empty prefix the result is a blank line.
  if (count == 0) {
    out = prefix;
    count = 1;
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
    // A lone break at the end becomes CR LF; otherwise CR LF closes the last line.
    if (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    out += "\r\n";
  }
  return out;
}

bool ValidNameCharacter(char c, bool first) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalpha(u) || c == '_' || (!first && std::isdigit(u));
}

}  // namespace

// Answers 0 for a good name. Letters and underscores may stand anywhere and digits only after the
// first character, so "Draw2" passes and "2Draw" does not. Line breaks and blanks are refused,
// which keeps the Sub line a single line that the start pattern can read back.
uint32_t CMacroLibrary::ValidateName(const std::string& name) {
  if (name.empty() || name.size() > kMaxMacroNameLength) return kMacroErrInvalidName;
  for (size_t i = 0; i < name.size(); ++i)
    if (!ValidNameCharacter(name[i], i == 0)) return kMacroErrInvalidName;
  return 0;
}

// Moves the stored positions of a document after the part changed has grown or shrunk by the given
// characters and lines. Call it once for each change of the text, with changed still alive and at
// its old offset.
void CMacroLibrary::ShiftOffsets(CScriptEditorDoc* document, const CProcedureElement* changed, long characters,
                                 int lines) {
  if (characters == 0 && lines == 0) return;
  for (const auto& record : m_records) {
    if (record->document != document) continue;
    // Parts of the changed part's own record before it (its "SUB0" among them) hold it; they stay.
    size_t firstMoved = 0;
    for (size_t i = 0; i < record->elements.size(); ++i)
      if (record->elements[i].get() == changed) firstMoved = i + 1;
    for (size_t i = firstMoved; i < record->elements.size(); ++i) {
      CProcedureElement& element = *record->elements[i];
      // In other records everything at or after the changed offset moves. In its own record the
      // order of the parts decides, because absent parts share one offset: after DESC is inserted,
      // ICON, HKEY and CODE must move although they stood at the same place.
      if (&element == changed || element.offset < changed->offset) continue;
      element.offset = size_t(long(element.offset) + characters);
      // Absent parts keep -1 as their first line.
      if (element.firstLine >= 0) element.firstLine += lines;
    }
  }
  // Only a change to a whole macro corrects the parse end here. For single parts SetProcedure adds
  // up the totals and corrects it once at the end; doing both would count the change twice.
  if (changed->key == "SUB0") {
    document->LastParse().lastLine += lines;
    document->LastParse().textLength = size_t(long(document->LastParse().textLength) + characters);
  }
}

// Writes one part of a macro into the text and brings the part, the positions behind it and the
// totals into line. A count above 0 in expectedLines must fit both the old part and the new text,
// and is checked before the editor is touched. With replace false the new lines go in before the
// old ones and the sizes add up.
int32_t CMacroLibrary::ReplaceElementText(CScriptEditorDoc* document, CProcedureData* record,
                                          CScriptEditorView& editor, const std::string& key,
                                          const std::string& prefix, const std::string& text, Accumulators* totals,
                                          int expectedLines, bool replace) {
  CProcedureElement* element = record ? record->Find(key) : nullptr;
  if (element == nullptr) return int32_t(kMacroErrUnknownFailure);
  if (expectedLines > 0 && element->lineCount != expectedLines) return int32_t(kMacroErrInternal);
  int count = 0;
  const std::string lines = PrefixedLines(prefix, text, count);
  if (expectedLines > 0 && count != expectedLines) return int32_t(kMacroErrInternal);

  const size_t removed = replace ? element->length : 0;
  editor.SetSelection(element->offset, element->offset + removed);
  // The length after the change: 100 characters less 10 removed plus 25 new ones need 115. The
  // limit has to be raised before the replacement for the new text to fit.
  const size_t needed = editor.GetLength() - removed + lines.size();
  if (needed > editor.GetLimit()) {
    editor.SetLimit(needed);
    m_liftedLimit = needed;
  }
  if (!editor.ReplaceSelection(lines)) return int32_t(kMacroErrInternal);

  // Computed as signed values, since a shorter text gives a negative difference.
  const long characters = long(lines.size()) - long(removed);
  const int lineDifference = count - (replace ? element->lineCount : 0);
  element->length = replace ? lines.size() : element->length + lines.size();
  element->lineCount = replace ? count : element->lineCount + count;
  // Looked up in the new text, because a part that was absent had -1 here.
  element->firstLine = LineAt(editor.GetText(), element->offset);
  element->SetText(text);
  ShiftOffsets(document, element, characters, lineDifference);
  if (totals != nullptr) {
    totals->characters += characters;
    totals->lines += lineDifference;
  }
  return 0;
}

int32_t CMacroLibrary::DeleteProcedure(CScriptEditorDoc* document, const std::string& name) {
  CProcedureData* record = FindMacro(document, name);
  if (record == nullptr) return int32_t(kMacroErrNoSuchMacro);
  auto sub = std::find_if(record->elements.begin(), record->elements.end(),
                          [](const auto& element) { return element->key == "SUB0"; });
  if (sub == record->elements.end()) return int32_t(kMacroErrInternal);
  CProcedureElement& whole = **sub;
  if (!document->View().Replace(whole.offset, whole.length, std::string())) return int32_t(kMacroErrInternal);
  // The removed text held the macro's lines from its Sub line through the break of its End line.
  const int removedLines = whole.lineCount + 1;
  // Needs the part's old offset and length, so it comes before the erase that destroys the part.
  // The record itself stays in the list without "SUB0", and FindMacro and Publish pass over it
  // from then on.
  ShiftOffsets(document, &whole, -long(whole.length), -removedLines);
  record->elements.erase(sub);
  return 0;
}

// Writes a macro into the document's text: an empty oldName adds a new one, otherwise the named
// macro is changed and, if newName differs, renamed. The Sub line is written only when the name is
// new; description, icon, hot key and code are written each time. Only the text and the records
// change here; the engine is not given the new code.
int32_t CMacroLibrary::SetProcedure(CScriptEditorDoc* document, const std::string& oldName,
                                    const std::string& newName, const std::string& description,
                                    const std::string& icon, uint32_t hotKey, const std::string& code) {
  if (document == nullptr) return int32_t(kMacroErrInternal);
  CProcedureData* record = nullptr;
  if (!oldName.empty()) {
    record = FindMacro(document, oldName);
    if (record == nullptr) return int32_t(kMacroErrUnknownFailure);
  } else if (newName.empty()) {
    return int32_t(kMacroErrInternal);
  }
  const bool isNew = record == nullptr;
  const bool renaming = isNew || newName != oldName;
  if (renaming) {
    // Another macro of this document that already has the new name is replaced. Its record stays
    // in the list, so the pointer to the record being renamed remains good.
    if (FindMacro(document, newName) != nullptr && newName != oldName) DeleteProcedure(document, newName);
    if (ValidateName(newName) != 0) return int32_t(kMacroErrInvalidName);
  }
  CScriptEditorView& editor = document->View();
  std::unique_ptr<CProcedureData> made;
  if (isNew) {
    const std::string& text = editor.GetText();
    const bool broken = text.empty() || text.back() == '\n' || text.back() == '\r';
    // The skeleton leaves one blank line before the Sub line. A text whose last line has no break
    // needs one more CR LF to close that line first.
    const std::string skeleton = broken ? "\r\nSub \r\nEnd Sub\r\n" : "\r\n\r\nSub \r\nEnd Sub\r\n";
    const size_t end = text.size();
    if (end + skeleton.size() > editor.GetLimit()) {
      editor.SetLimit(end + skeleton.size());
      m_liftedLimit = editor.GetLimit();
    }
    if (!editor.Replace(end, 0, skeleton)) return int32_t(kMacroErrInternal);
    // "Sub \r\n" is 6 and "End Sub\r\n" 9 characters, so the macro is the last 15. The parts below
    // it start at offset 6, between the two lines, as absent parts of length 0.
    const size_t subOffset = end + skeleton.size() - 15;
    const int subLine = LineAt(editor.GetText(), subOffset);
    document->LastParse().textLength = editor.GetLength();
    document->LastParse().lastLine = subLine + 1;
    made = std::make_unique<CProcedureData>(document, int(m_records.size()) + 1, this);
    auto add = [&](std::unique_ptr<CProcedureElement> element) {
      element->SetText(std::string());
      made->elements.push_back(std::move(element));
    };
    add(std::make_unique<CProcedureElement>("SUB0", subLine, 1, subOffset, 15));
    add(std::make_unique<CProcedureElement>("NAME", subLine, 1, subOffset, 6));
    for (const char* key : {"DESC", "ICON"}) add(std::make_unique<CProcedureElement>(key, -1, 0, subOffset + 6, 0));
    add(std::make_unique<CHotKeyElement>("HKEY", -1, 0, subOffset + 6, 0));
    add(std::make_unique<CProcedureElement>("CODE", -1, 0, subOffset + 6, 0));
    made->elements[0]->SetText(newName);
    made->elements[1]->SetText(newName);
    record = made.get();
    // Registered before the parts are written, because ShiftOffsets moves only the records in the
    // list. The raw pointer stays good, as the record itself does not move with the vector.
    m_records.push_back(std::move(made));
  }

  // A new record must not stay behind half filled, so it is taken out again; the record of an
  // existing macro is kept.
  auto fail = [&](int32_t result) {
    if (isNew) std::erase_if(m_records, [record](const auto& r) { return r.get() == record; });
    return result;
  };
  Accumulators totals;
  if (renaming) {
    if (const int32_t result = ReplaceElementText(document, record, editor, "NAME", "Sub ", newName, &totals, 1, true);
        result != 0)
      return fail(result);
    record->Find("SUB0")->SetText(newName);
  }
  const struct {
    const char* key;
    const char* prefix;
    std::string text;
  } parts[] = {{"DESC", "'DESC:", description},
               {"ICON", "'ICON:", icon},
               {"HKEY", "'HKEY:", hotKey ? HotKeyToText(hotKey, false) : std::string()},
               {"CODE", "", code}};
  for (const auto& part : parts) {
    if (const int32_t result =
            ReplaceElementText(document, record, editor, part.key, part.prefix, part.text, &totals, 0, true);
        result != 0)
      return fail(result);
  }
  CProcedureElement* sub = record->Find("SUB0");
  // The parts corrected themselves, but "SUB0" spans them all and is corrected here. A new macro
  // "Foo" without further texts gains 3 characters for the name, 8 for each of the three header
  // lines and 2 for the blank body: 29 characters and 4 lines, so 15 becomes 44 and the line count
  // 5.
  sub->lineCount += totals.lines;
  sub->length = size_t(long(sub->length) + totals.characters);
  document->LastParse().lastLine += totals.lines;
  document->LastParse().textLength = size_t(long(document->LastParse().textLength) + totals.characters);
  if (auto* key = dynamic_cast<CHotKeyElement*>(record->Find("HKEY"))) record->hotKey = key->code;
  return 0;
}

int CMacroLibrary::FindSourceLine(const CScriptEditorDoc* document, const std::string& name, int line) const {
  const CProcedureData* record = FindMacro(document, name);
  const CProcedureElement* body = record ? record->Find("CODE") : nullptr;
  return body ? body->firstLine + line : -1;
}

long CMacroLibrary::FindSourceOffset(const CScriptEditorDoc* document, const std::string& name) const {
  const CProcedureData* record = FindMacro(document, name);
  // FindMacro finds a record by its "SUB0" part, so the part is there to be read.
  return record ? long(record->Find("SUB0")->offset) : -1;
}

CProcedureData* CMacroLibrary::FindGlobals(const CScriptEditorDoc* document) const {
  for (const auto& record : m_records)
    if (record->document == document && record->IsGlobals()) return record.get();
  return nullptr;
}

// Writes the library's globals that this document does not hold yet into its text. It acts only on
// a document in which the parse found declarations. False means there was nothing to bring into
// line.
bool CMacroLibrary::SyncGlobals(CScriptEditorDoc* document) {
  if (document == nullptr || !document->DeclaresGlobals() || m_globals.empty()) return false;
  CProcedureData* globals = FindGlobals(document);
  if (globals == nullptr) {
    m_records.insert(m_records.begin(), std::make_unique<CProcedureData>(document, 0, this));
    globals = m_records.front().get();
  }
  size_t offset = 0;
  for (size_t n = 0; n < m_globals.size(); ++n) {
    std::string line = m_globals[n];
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
    auto held = std::find_if(globals->elements.begin(), globals->elements.end(),
                             [&](const auto& element) { return element->text == line; });
    if (held != globals->elements.end()) {
      // The offset runs along the globals as one block from the start of the text. With "Public
      // a\r\n" held and "Public b\r\n" missing, the new line goes in at offset 10.
      offset += (*held)->length;
      continue;
    }
    char key[16];
    std::snprintf(key, sizeof key, "GLOBAL%02d", int(n));
    CScriptEditorView& editor = document->View();
    if (editor.GetLength() + line.size() > editor.GetLimit()) {
      editor.SetLimit(editor.GetLength() + line.size());
      m_liftedLimit = editor.GetLimit();
    }
    offset = std::min(offset, editor.GetLength());
    if (!editor.Replace(offset, 0, line)) break;
    auto element = std::make_unique<CProcedureElement>(key, LineAt(editor.GetText(), offset), 1, offset, line.size());
    element->SetText(line);
    // The new line is no part of what moves: move everything at or after it, then add it.
    for (const auto& record : m_records) {
      if (record->document != document) continue;
      for (const auto& other : record->elements) {
        if (other->offset < offset) continue;
        other->offset += line.size();
        if (other->firstLine >= 0) ++other->firstLine;
      }
    }
    size_t at = 0;
    while (at < globals->elements.size() && globals->elements[at]->offset < offset) ++at;
    // Kept in the order of the text, which the numbering below and the removal in RemoveGlobals
    // build on.
    globals->elements.insert(globals->elements.begin() + long(at), std::move(element));
    // Numbered by position, as a parse of the text numbers them.
    for (size_t i = 0; i < globals->elements.size(); ++i) {
      std::snprintf(key, sizeof key, "GLOBAL%02d", int(i));
      globals->elements[i]->key = key;
    }
    document->LastParse().lastLine += 1;
    document->LastParse().textLength += line.size();
    offset += line.size();
  }
  return true;
}

int32_t CMacroLibrary::RemoveGlobals(CScriptEditorDoc* document) {
  CProcedureData* globals = FindGlobals(document);
  if (globals == nullptr) return 0;
  size_t removed = 0;
  int removedLines = 0;
  size_t lastEnd = 0;
  for (const auto& element : globals->elements) {
    // The stored offsets are those from before the first removal, so what is already gone is taken
    // off. Two lines of 10 characters at 0 and 10 are both removed at 0.
    const size_t at = element->offset - std::min(removed, element->offset);
    document->View().Replace(at, element->length, std::string());
    removed += element->length;
    removedLines += element->lineCount;
    lastEnd = element->offset + element->length;
  }
  for (const auto& record : m_records) {
    if (record->document != document || record.get() == globals) continue;
    for (const auto& other : record->elements) {
      // Only parts behind the last removed line move, and by the sum of all removed lines at once.
      if (other->offset < lastEnd) continue;
      other->offset -= removed;
      if (other->firstLine >= 0) other->firstLine -= removedLines;
    }
  }
  document->LastParse().lastLine -= removedLines;
  document->LastParse().textLength -= std::min(removed, document->LastParse().textLength);
  // Erased last, since the loop above still compares against this record.
  std::erase_if(m_records, [globals](const auto& record) { return record.get() == globals; });
  return 0;
}

}  // namespace kesto
