// The files that carry part of a scene or a setting apart from a whole message: the key-frame file
// (".kyf", the selected objects' animations), the effect file (".efx", every object's animations) and
// the default-effects file (the "CutEffects" registry section behind a four-byte header).
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "document/TimelineDoc.h"
#include "scene/NodeAnimation.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Version 2 puts an entry's two frames before its animation; version 1 has them after it.
// SerializeSelectedObjects still reads both layouts.
constexpr int32_t kKeyframeVersion = 2;
constexpr int32_t kEffectFileVersion = 1;
constexpr uint16_t kDefaultEffectsVersion = 1;
constexpr uint16_t kDefaultEffectsMagic = 18008;
// The smallest key-frame entry: two frames and an animation record without tracks.
constexpr uint64_t kMinKeyframeEntry = 8 + 12;
// The 8 bytes are the element type and the in-frame, four bytes each; the 12 are an animation
// record without tracks.
constexpr uint64_t kMinEffectEntry = 8 + 12;
constexpr const char* kCutEffectsKeyPath = "HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\CutEffects";

int32_t ReadLong(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return int32_t(v);
}

// Holds one entry between reading and applying. The animation is owned here until a node takes it,
// so entries of a file that fails halfway are freed.
struct KeyframeEntry {
  int32_t inFrame = 0;
  int32_t outFrame = 0;
  std::unique_ptr<CNodeAnimation> animation;
};

// Gives 0 for a null node or one without a primitive.
int32_t TypeOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element ? element->GetTypeId() : 0;
}

CWindow2D* WindowOf(CNode* node) { return node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }

// The visiting order of the effect file: the scene's nodes in priority order without its 2D
// characters; a text window whose elements are animated is followed by its element nodes.
std::vector<CNode*> EffectNodes(CSceneGraph& graph, std::vector<CNode*>* built) {
  std::vector<CNode*> order;
  for (CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) {
    // Only the scene's own characters are skipped. The element nodes built below are added without
    // this test, so characters among them do get entries.
    if (TypeOf(node) == Type2DChar) continue;
    order.push_back(node);
    CWindow2D* window = WindowOf(node);
    if (window && window->m_bAnimatedElements) {
      std::vector<CNode*> elements;
      window->BuildElementNodes(1, elements);
      for (CNode* element : elements) {
        order.push_back(element);
        // The optional list receives just the element nodes made here, not the scene's nodes.
        if (built) built->push_back(element);
      }
    }
  }
  return order;
}

// Names are compared exactly, including case: "FRAMES IN" passes, while "FRAMES" and "frames in"
// do not.
bool AllowedCutEffectValue(const std::string& name) {
  if (name == "EFFECT IN" || name == "EFFECT OUT") return true;
  static const char* const words[] = {"FRAMES ", "PRIMARY ", "INTERP ", "EASE ", "DIRECTION ", "FADE ", "WIDTH ", "HEIGHT "};
  for (const char* word : words)
    if (name == std::string(word) + "IN" || name == std::string(word) + "OUT") return true;
  return false;
}

// Registry key names ignore case, so the comparison does too. The lengths are compared first
// because std::equal reads as many characters from the second string as the first one has.
bool SameKeyPath(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// The text of a default-effects file reduced to the "CutEffects" key and its named values: a crafted
// file can set nothing else.
std::string FilterCutEffectsText(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  // The loop runs one step past the end and feeds in a line break there, so a last line without
  // one is stored as well.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    // Dropping carriage returns makes both line-ending styles give the same lines.
    if (c == '\r') continue;
    if (c != '\n') {
      current += c;
      continue;
    }
    // A value continued on the next line ends its line with a backslash.
    if (!current.empty() && current.back() == '\\' && i < text.size()) {
      // The next line is appended to this one: `hex:01,\` followed by `  02` becomes `hex:01,
      // 02`. A backslash at the very end of the text has nothing to join and stays.
      current.pop_back();
      continue;
    }
    lines.push_back(current);
    current.clear();
  }
  // The output gets its own header; the one in the input falls away because it stands outside the
  // section.
  std::string out = "REGEDIT4\n\n";
  bool inSection = false;
  bool wroteSection = false;
  for (std::string& line : lines) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    if (line.front() == '[') {
      // The last bracket closes the key, so a bracket inside the name stays part of it. A line
      // without one gives an empty key, which matches nothing and ends the section.
      const size_t close = line.rfind(']');
      const std::string key = close == std::string::npos ? std::string() : line.substr(1, close - 1);
      // The whole name must match, so a subkey or a deletion line such as
      // "[-HKEY_CURRENT_USER...]" switches the section off.
      inSection = SameKeyPath(key, kCutEffectsKeyPath);
      // The key line is written once; values from a repeated section are collected under the
      // first.
      if (inSection && !wroteSection) {
        out += "[" + std::string(kCutEffectsKeyPath) + "]\n";
        wroteSection = true;
      }
      continue;
    }
    // Comments and the unnamed default value, which starts with @, are dropped here because they
    // do not begin with a quote.
    if (!inSection || line.front() != '"') continue;
    const size_t close = line.find('"', 1);
    // The name must end in a quote followed directly by an equals sign. In `"FRAMES
    // IN"=dword:0000000a` the closing quote is at 10 and the sign at 11, so the name is the 9
    // characters from 1.
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=') continue;
    if (!AllowedCutEffectValue(line.substr(1, close - 1))) continue;
    out += line + "\n";
  }
  // An empty result means that the section was not found. A section without any allowed value
  // still returns the header and the key line.
  return wroteSection ? out : std::string();
}

// ---------------------------------------------------------------------------------------------------
// Key-frame files

void CTimelineDoc::SerializeSelectedObjects(Archive& ar) {
  // Clears the selected-objects mode on every way out, also when the archive or a check below
  // throws.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clear{m_selectedObjects};
  if (ar.IsStoring()) {
    // The nodes are collected first because their number is written ahead of the entries.
    std::vector<CNode*> nodes;
    for (CNode* node = NextSceneNode(nullptr, nullptr); node; node = NextSceneNode(node, nullptr)) nodes.push_back(node);
    ar << LONG(kKeyframeVersion) << LONG(nodes.size());
    for (CNode* node : nodes) {
      ar << LONG(node->GetInFrame()) << LONG(node->GetOutFrame());
      CNodeAnimation* animation = node->GetAnimation();
      // A node without an animation writes this empty one, so that each entry has the same layout
      // and the reader needs no marker.
      CNodeAnimation empty;
      int32_t window[2] = {-1, -1};
      (animation ? animation : &empty)->Serialize(ar, window, false, true);
    }
    return;
  }
  const int32_t version = ReadLong(ar);
  const int32_t count = ReadLong(ar);
  // The count is checked against the bytes left before anything is sized by it. With 100 bytes
  // left at 20 per entry, 5 is accepted and 6 is refused.
  if (version < 1 || count < 0 || uint64_t(count) > ar.Remaining() / kMinKeyframeEntry)
    throw ArchiveException(ArchiveException::badFormat, "key-frame file count larger than the file");
  std::vector<CNode*> nodes;
  // Entries and selected nodes are paired by order alone, up to the smaller number. With 3 entries
  // and 5 nodes the last 2 keep their animations; with 5 entries and 3 nodes the last 2 entries
  // stay unread.
  for (CNode* node = NextSceneNode(nullptr, nullptr); node && int32_t(nodes.size()) < count;
       node = NextSceneNode(node, nullptr))
    nodes.push_back(node);
  // Every entry is read before any node changes: a short or bad file leaves every animation as it was.
  std::vector<KeyframeEntry> entries(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    KeyframeEntry& entry = entries[i];
    CNodeAnimation* old = nodes[i]->GetAnimation();
    // The new animation starts out with the name of the one it replaces.
    entry.animation = std::make_unique<CNodeAnimation>(old ? old->name : std::string("Default"));
    int32_t window[2] = {-1, -1};
    if (version >= 2) {
      entry.inFrame = ReadLong(ar);
      entry.outFrame = ReadLong(ar);
      entry.animation->Serialize(ar, window, false, true);
    } else {
      entry.animation->Serialize(ar, window, false, true);
      entry.inFrame = ReadLong(ar);
      entry.outFrame = ReadLong(ar);
    }
  }
  // From here on the nodes change. Each takes ownership of its animation first, then its frames,
  // and rebuilds its frame cache last so that the cache reflects all of them.
  for (size_t i = 0; i < nodes.size(); ++i) {
    CNode* node = nodes[i];
    KeyframeEntry& entry = entries[i];
    (void)node->SetAnimation(entry.animation.release(), false);
    node->SetInFrame(entry.inFrame, true);
    node->SetOutFrame(entry.outFrame, true, true);
    node->RebuildFrameCache();
    NotifyViews(nullptr, kHintTiming, node);
  }
  // A key-frame drag still open on the canvas refers to keys that were just replaced, so its undo
  // step must go.
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->DiscardPendingWindowKeyframeUndo();
  m_host->UpdateTimeDisplay(0);
}

// The flag is set for the duration of an ordinary document save. Resetting it here also covers a
// save that ends before SerializeSelectedObjects, whose guard would otherwise clear it.
bool CTimelineDoc::SaveKeyframeFile(const std::string& path) {
  m_selectedObjects = true;
  const bool ok = OnSaveDocument(path);
  m_selectedObjects = false;
  return ok;
}

// A wrong extension returns false without a message; errors while opening or reading are shown to
// the user.
bool CTimelineDoc::LoadKeyframeFile(const std::string& path) {
  const auto [stem, extension] = Paths::SplitExtension(path);
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower != ".kyf") return false;
  bool ok = false;
  m_selectedObjects = true;
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) throw ArchiveException(ArchiveException::generic, "Cannot open " + path);
    FileStream stream(file, FileStream::read);
    Archive ar(stream, Archive::load);
    SerializeSelectedObjects(ar);
    // Set last, so that an exception anywhere above leaves it false.
    ok = true;
  } catch (const std::exception& e) {
    m_host->ShowMessage(e.what());
  }
  m_selectedObjects = false;
  // The scene is marked modified only after a full load; an entry that fails to read has changed
  // no node.
  if (ok) {
    SetModifiedFlag(true);
    SetSceneModified(true, nullptr);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------------
// Effect files

void CTimelineDoc::SerializeEffects(Archive& ar) {
  CSceneGraph* graph = GetSceneGraph();
  if (graph == nullptr) return;
  // Remembers whether this call made the canvas context current, so that the guard below releases
  // only what was acquired here.
  const bool made = MakeCanvasCurrentIfNeeded();
  struct Release {
    CTimelineDoc& doc;
    bool made;
    ~Release() { doc.ReleaseCanvasIf(made); }
  } release{*this, made};

  if (ar.IsStoring()) {
    const std::vector<CNode*> nodes = EffectNodes(*graph, nullptr);
    // The count is that of the entries written (the scene's node count leaves out element nodes).
    ar << LONG(kEffectFileVersion) << LONG(nodes.size());
    for (CNode* node : nodes) {
      const int32_t type = TypeOf(node);
      int32_t inFrame = node->GetInFrame();
      int32_t window[2] = {-1, -1};
      // With an export range, times are written relative to its start. For start 100 and end 201,
      // a node in at 80 is written with in-frame 0 and window 20 to 100; a node in at 130 gets
      // in-frame 30 and window 0 to 100. The end is exclusive, hence the -1.
      if (m_exportStart != -1) {
        inFrame = std::max(0, inFrame - m_exportStart);
        window[0] = std::max(0, m_exportStart - node->GetInFrame());
        if (m_exportEnd != -1) window[1] = std::max(0, m_exportEnd - m_exportStart - 1);
      }
      ar << LONG(type) << LONG(inFrame);
      node->SerializeAnimations(ar, window, false);
      // Text windows alone carry this extra value. The reader decides by the type stored in the
      // entry, so both sides must keep the same condition.
      if (type == TypeWindow2D) {
        CWindow2D* window2D = WindowOf(node);
        ar << LONG(window2D && window2D->m_bAnimatedElements ? 1 : 0);
      }
    }
    return;
  }

  const int32_t version = ReadLong(ar);
  // Files of older versions are read in the same layout.
  if (version > kEffectFileVersion) throw ArchiveException(ArchiveException::badFormat, "effect file of a newer version");
  const int32_t count = ReadLong(ar);
  if (count < 0 || uint64_t(count) > ar.Remaining() / kMinEffectEntry)
    throw ArchiveException(ArchiveException::badFormat, "effect file count larger than the file");

  // The scene's nodes in priority order without its own 2D characters; a text window whose entry says
  // its elements are animated puts its element nodes (made now) in front of the rest.
  std::vector<CNode*> top;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
    if (TypeOf(node) != Type2DChar) top.push_back(node);
  size_t nextTop = 0;
  std::vector<CNode*> elements;
  size_t nextElement = 0;
  std::vector<CNode*> added;
  // Hands out the pending element nodes before the next scene node, the same order in which
  // EffectNodes lists them for saving.
  auto next = [&]() -> CNode* {
    if (nextElement < elements.size()) return elements[nextElement++];
    elements.clear();
    nextElement = 0;
    return nextTop < top.size() ? top[nextTop++] : nullptr;
  };
  // Element nodes built during this load may not be in the graph yet, and the views hear only
  // about nodes that are.
  auto notify = [&](CNode* node) {
    if (graph->ContainsNode(node)) NotifyViews(nullptr, kHintTracksReplaced, node);
  };
  auto deactivate = [&](CNode* node) {
    if (CPrimitive* element = node->GetPrimitive()) element->SetActive(false, false);
    notify(node);
  };

  int32_t entries = 0;
  CNode* node = next();
  while (node) {
    // The file has run out of entries: the remaining nodes go inactive and keep their animations.
    if (entries >= count) {
      deactivate(node);
      node = next();
      continue;
    }
    // Counted as soon as an entry is begun, so entries that are read and dropped also count
    // towards the number in the file.
    ++entries;
    const int32_t type = ReadLong(ar);
    const int32_t inFrame = ReadLong(ar);
    if (inFrame < -kMaxAnimationFrames || inFrame > kMaxAnimationFrames)
      throw ArchiveException(ArchiveException::badFormat, "effect file: in-frame out of range");
    const bool nodeIsCharacter = TypeOf(node) == Type2DChar;
    // Only being a 2D character or not has to agree. Any other difference of type is accepted, and
    // the entry goes to the node whose turn it is.
    if (nodeIsCharacter != (type == Type2DChar)) {
      if (type == Type2DChar) {
        // An element node the scene no longer has: its entry is read and dropped, the node waits for
        // the next entry.
        for (bool more = true; more;) {
          // The loop reads at least one animation and goes on as long as Serialize reports
          // another, which leaves the archive at the start of the next entry.
          CNodeAnimation scratch;
          int32_t window[2] = {-1, -1};
          more = scratch.Serialize(ar, window, false, false);
        }
        continue;
      }
      // The window has more element nodes than the file: they go inactive and the entry belongs to the
      // node after the window.
      deactivate(node);
      while (nextElement < elements.size()) deactivate(elements[nextElement++]);
      elements.clear();
      nextElement = 0;
      // The next scene node is taken here without restarting the loop, because the type and
      // in-frame already read belong to it. A restart would read them a second time from the wrong
      // place.
      node = nextTop < top.size() ? top[nextTop++] : nullptr;
      if (node == nullptr) break;
    }
    CNodeAnimation* old = node->GetAnimation();
    // A copy to fall back on if reading fails midway. It covers this node only; nodes handled
    // earlier keep what they were given.
    std::unique_ptr<CNodeAnimation> kept(old ? new CNodeAnimation(*old) : nullptr);
    try {
      const int32_t window[2] = {-1, -1};
      node->SerializeAnimations(ar, window, false);
    } catch (...) {
      if (kept) (void)node->SetAnimation(kept.release(), false);
      throw;
    }
    node->SetInFrame(inFrame, true);
    node->RebuildFrameCache();
    if (type == TypeWindow2D) {
      const int32_t animated = ReadLong(ar);
      CWindow2D* window2D = WindowOf(node);
      if (animated == 1 && window2D) {
        std::vector<CNode*> built;
        window2D->BuildElementNodes(1, built);
        // Nodes the graph lacks are gathered here and added together after the loop, so the graph
        // is not changed while it is being worked through.
        for (CNode* element : built)
          if (!graph->ContainsNode(element)) added.push_back(element);
        // From now on next() returns these elements, whose entries follow directly after their
        // window's.
        elements = std::move(built);
        nextElement = 0;
      }
    }
    notify(node);
    node = next();
  }
  // The context is released before the graph and the effects are updated. Clearing the flag keeps
  // the guard from releasing it a second time.
  release.doc.ReleaseCanvasIf(release.made);
  release.made = false;
  if (!added.empty()) graph->ApplyNodeList(added, false);
  m_recordHost->EffectsApplied();
}

// Loading reads the file directly. Saving writes to a temporary file that takes the place of the
// target only at Commit, so a failure on the way leaves an existing file as it was.
bool CTimelineDoc::SerializeEffectFile(const std::string& path, bool load) {
  if (path.empty()) return false;
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) throw ArchiveException(ArchiveException::generic, "Cannot open " + path);
    if (load) {
      FileStream stream(file, FileStream::read);
      Archive ar(stream, Archive::load);
      SerializeEffects(ar);
    } else {
      SafeSave save(file);
      {
        // The inner block ends the archive and the stream before Commit, so the temporary file is
        // closed by the time it is put in place.
        FileStream stream(save.TemporaryPath().string(), FileStream::write);
        Archive ar(stream, Archive::store);
        SerializeEffects(ar);
        ar.Flush();
      }
      save.Commit();
      // The effects bar lists the new file once it is in place.
      if (GetSceneGraph() != nullptr) m_recordHost->RefreshEffectsList();
    }
    return true;
  } catch (const std::exception& e) {
    m_host->ShowMessage(e.what());
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------
// Default effects

bool CTimelineDoc::SaveDefaultEffects(const std::string& path) {
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) return false;
    std::string text;
    const bool exported = Registry::Export(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", &text) ==
                          LONG(ERROR_SUCCESS);
    SafeSave save(file);
    {
      FileStream stream(save.TemporaryPath().string(), FileStream::write);
      Archive ar(stream, Archive::store);
      // These two 16-bit values are the four-byte header; LoadDefaultEffects reads them in the
      // same order, version first.
      ar << WORD(kDefaultEffectsVersion) << WORD(kDefaultEffectsMagic);
      if (exported) ar.Write(text.data(), text.size());
      ar.Flush();
    }
    save.Commit();
    // True requires that the registry section was exported and held text, not merely that a file
    // was written.
    return exported && !text.empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool CTimelineDoc::LoadDefaultEffects(const std::string& path) {
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) return false;
    FileStream stream(file, FileStream::read);
    Archive ar(stream, Archive::load);
    WORD version = 0;
    WORD magic = 0;
    ar >> version >> magic;
    // The magic alone decides whether the file is accepted.
    if (magic != kDefaultEffectsMagic) return false;
    std::string text(size_t(ar.Remaining()), '\0');
    if (!text.empty()) ar.Read(text.data(), text.size());
    // The text is reduced to the known values first, and the import then checks the key path once
    // more, so both the names and the place they go to are limited.
    const std::string filtered = FilterCutEffectsText(text);
    if (filtered.empty()) return false;
    RegImportFilter filter;
    filter.allow = [](std::string_view key) { return SameKeyPath(std::string(key), kCutEffectsKeyPath); };
    if (!Registry::Import(filtered, filter).Ok()) return false;
    // Comes after the import so that the values just written to the registry are the ones loaded.
    m_recordHost->ReloadCutEffects();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kesto

namespace kesto {
namespace {

// The folder is shared by all documents of the program, so each access takes this lock. It stays
// empty until a key-frame file has been saved or loaded through the dialogs.
std::mutex g_keyframeFolderLock;
std::string g_keyframeFolder;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // The separator is kept: "C:\fx\a.kyf" gives "C:\fx\". A bare file name gives an empty folder,
  // and the next dialog then starts in the effects directory again.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LowerExtension(const std::string& path) {
  std::string extension = Paths::SplitExtension(path).second;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

}  // namespace

// Returns a copy, so the caller can go on using it after the lock is gone.
std::string CTimelineDoc::GetKeyframeFolder() {
  std::lock_guard lock(g_keyframeFolderLock);
  return g_keyframeFolder;
}

void CTimelineDoc::OnSaveKeyframeFile() {
  std::string folder = GetKeyframeFolder();
  if (folder.empty()) folder = m_recordHost->GetAssetDirectory("EFFECTS");
  const std::string path = m_recordHost->ChooseKeyframeFile(true, folder);
  if (path.empty()) return;
  if (SaveKeyframeFile(path)) {
    m_host->ShowStatusText("File saved to " + path);
    // Locked only for the assignment, not while the dialog or the save runs. GetKeyframeFolder
    // must not be called under it, as the mutex is not recursive.
    std::lock_guard lock(g_keyframeFolderLock);
    g_keyframeFolder = FolderOf(path);
  } else {
    m_host->ShowMessage("Cannot save timeline to " + path);
  }
}

void CTimelineDoc::OnLoadKeyframeFile() {
  std::string folder = GetKeyframeFolder();
  if (folder.empty()) folder = m_recordHost->GetAssetDirectory("EFFECTS");
  const std::string path = m_recordHost->ChooseKeyframeFile(false, folder);
  // Another extension ends the command quietly here; otherwise LoadKeyframeFile would refuse it
  // and the failure message would appear.
  if (path.empty() || LowerExtension(path) != ".kyf") return;
  if (LoadKeyframeFile(path)) {
    m_host->ShowStatusText("Timeline loaded from " + path);
    std::lock_guard lock(g_keyframeFolderLock);
    g_keyframeFolder = FolderOf(path);
  } else {
    m_host->ShowMessage("Cannot load timeline to " + path);
  }
}

// Returns 1 when saved, 0 when the save failed and -1 for a type not handled here, which sends
// OnFileSaveAs on to the animation export. An extension in the path outranks the type chosen in
// the dialog: "a.efx" with type 1 is written as an effect file.
int CTimelineDoc::SaveDocumentFile(const SaveAsChoice& choice) {
  const std::string extension = LowerExtension(choice.path);
  if (extension == ".kst" || (extension.empty() && choice.typeIndex == 1)) {
    std::string path = choice.path;
    if (extension.empty()) path += ".kst";
    CSceneGraph* graph = GetSceneGraph();
    // The range is copied before the save, so the test below uses what this save was asked for
    // even if the members change meanwhile.
    const int32_t start = m_exportStart;
    const int32_t end = m_exportEnd;
    if (!OnSaveDocument(path)) return 0;
    // The document takes the new name only if the whole scene was saved: no range, or 0 up to one
    // past the last out-frame, for example 0 to 250 when that frame is 249. A partial export keeps
    // the old name.
    const bool whole = (start == -1 && end == -1) || (start == 0 && graph && end == graph->GetLastOutFrame() + 1);
    if (whole) SetPathName(path, true);
    return 1;
  }
  if (extension == ".efx" || (extension.empty() && choice.typeIndex == 11)) {
    std::string path = choice.path;
    if (extension.empty()) path += ".efx";
    // The scene is tested first because SerializeEffects returns without writing when there is
    // none, and that would count as a successful save.
    if (!GetSceneGraph() || !SerializeEffectFile(path, false)) return 0;
    m_host->ShowStatusText("Animation exported to " + path);
    return 1;
  }
  return -1;
}

void CTimelineDoc::OnFileSaveAs() {
  if (!m_recordHost->HasCanvasView()) return;
  SaveAsChoice choice;
  if (!m_recordHost->ChooseSaveAs(choice) || choice.path.empty()) return;
  if (m_recordHost->IsReadOnly(choice.path)) {
    m_host->ShowMessage(choice.path + " is read only. Cannot save");
    return;
  }
  // The dialog's last frame is inclusive and the stored end exclusive, so 99 becomes 100. A
  // negative last frame becomes -1, meaning no end.
  SetExportRange(choice.firstFrame, choice.lastFrame < 0 ? -1 : choice.lastFrame + 1);
  if (SaveDocumentFile(choice) < 0) {
    // The field caches are allocated before the export starts, and only when field rendering was
    // chosen.
    if (choice.fieldRender)
      if (CSceneGraph* graph = GetSceneGraph()) graph->AllocFieldCaches();
    if (!m_recordHost->ExportAnimation(choice)) m_host->ShowMessage("Cannot save animation");
  }
  // The range holds for this one command; left set, it would cut later effect saves as well.
  SetExportRange(-1, -1);
  m_recordHost->RedrawCanvasNow();
}

}  // namespace kesto
