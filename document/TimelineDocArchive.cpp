// The document record of a message file as the document applies it, and the opening and saving of
// message files around it.

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "document/TimelineDoc.h"
#include "document/SerializedSection.h"
#include "elements/Background.h"
#include "elements/CustomPrimitive.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/SafeSave.h"
#include "platform/TextCodec.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneMarks.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

constexpr const char* kLoadCategory = "Primitive Load";

// The raster CurrentRaster starts from when there is no channel to ask; GetCanvasResolution is
// then given it to adjust.
SceneRaster DefaultRaster() {
  SceneRaster raster;
  raster.width = 720;
  raster.height = 486;
  raster.aspectNum = 9;
  raster.aspectDen = 10;
  raster.frameRate = 29.97f;
  return raster;
}

// The length test comes first because text.size() - n would wrap around for a text shorter than
// the suffix. "a.KST" against ".kst" compares the four characters from index 1 and matches.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, suffix, n) == 0;
}

// Whether every unit has a Windows-1252 byte (the ANSI code page of the stored paths).
bool HasCp1252Form(const std::u16string& text) {
  // Bytes 0x80 to 0x9F are the part of the code page whose characters do not share the byte's
  // number, so they are converted once and kept as a lookup string.
  static const std::u16string high = [] {
    std::string bytes;
    for (int b = 0x80; b <= 0x9F; ++b) bytes.push_back(char(b));
    return Cp1252ToUtf16(bytes);
  }();
  for (char16_t unit : text) {
    // ASCII and U+00A0 to U+00FF have the same value in the code page and need no lookup: U+00E9
    // passes here, while the euro sign U+20AC has to be found in the table, where byte 0x80 puts
    // it.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) continue;
    // U+FFFD is refused even if the table contains it, since a replacement character stands for no
    // byte of its own.
    if (high.find(unit) == std::u16string::npos || unit == 0xFFFD) return false;
  }
  return true;
}

}  // namespace

// What the record reads and writes of the scene it fills, over one scene record.
class CTimelineDoc::ArchiveHost : public IMessageArchiveHost {
public:
  // The graph is taken from the record once, here, so a scene has to exist before the host is
  // built if its graph is to be filled. Without a record the graph stays null and HasSceneGraph
  // says so.
  ArchiveHost(CTimelineDoc& doc, CSceneElements* record, CFrameBuffer* channel)
      : m_doc(doc), m_record(record), m_graph(record ? record->GetSceneGraph() : nullptr), m_channel(channel) {}

  // Tells the failure path of ApplyArchiveRead whether the scene may already hold half-read
  // content that has to be removed.
  bool SceneRecordStarted() const { return m_sceneStarted; }

  bool HasSceneGraph() const override { return m_graph != nullptr; }
  void SerializeSceneRecord(Archive& ar, int32_t version) override {
    // Set before the graph is touched, so a record that throws halfway still counts as started.
    m_sceneStarted = true;
    m_graph->SerializeSceneRecord(ar, version);
  }
  void ResetToDefaultNodes() override { m_graph->CreateDefaultNodes(); }
  void SerializeBackgroundObject(Archive& ar, int32_t& kind) override {
    if (ar.IsStoring()) {
      auto* background = dynamic_cast<CBackground*>(m_graph->GetBackground());
      // WriteArchive and SerializeBackground set hasBackground by the same cast, so a record that
      // announces a background should have one here; if not, the write is broken off.
      if (!background) throw ArchiveException(ArchiveException::generic, "background record without background");
      background->Serialize(ar);
      return;
    }
    // On loading, the kind passed in is provisional: it stands in m_backgroundKind while the
    // object reads itself, then the kind the object reports replaces it both there and in the
    // caller's variable.
    m_doc.m_previousBackgroundKind = 0;
    m_doc.m_backgroundKind = kind;
    auto background = std::make_unique<CBackground>(0, COLORREF(0), 1.0f);
    background->Serialize(ar);  // a failing record leaves with the object deleted
    kind = background->GetBackgroundKind();
    // The graph gets the object only once it has been read completely; release() gives up
    // ownership so that the pointer is not deleted when this function returns.
    m_graph->SetBackground(background.release());
    m_doc.m_backgroundKind = kind;
  }
  void SerializeCustomObjects(Archive& ar, bool olderLayout) override {
    if (olderLayout) m_doc.m_customObjects->ReadVersion14(ar);
    else m_doc.m_customObjects->Serialize(ar);
  }
  void PresetResolution(int32_t width, int32_t height, double& aspect, float& rate) const override {
    m_doc.m_host->PresetResolution(width, height, aspect, rate);
  }
  SceneRaster CurrentRaster() const override {
    // A channel's own raster wins; the default and the canvas resolution matter only when no
    // channel was given.
    if (m_channel) return m_channel->GetRaster();
    SceneRaster raster = DefaultRaster();
    m_doc.m_host->GetCanvasResolution(&raster);
    return raster;
  }
  void SetSceneRaster(const SceneRaster& raster) override {
    if (m_record) m_record->SetRaster(raster);
  }
  // The preference counts as off when it is not set, and any value other than 1 is off too.
  bool AutoStandardsConversion() const override { return m_doc.m_host->GetPreference("AUTO STDS CONV", 0) == 1; }

private:
  CTimelineDoc& m_doc;
  CSceneElements* m_record;
  CSceneGraph* m_graph;
  CFrameBuffer* m_channel;
  bool m_sceneStarted = false;
};

// ---------------------------------------------------------------------------------------------------
// The document record

void CTimelineDoc::Serialize(Archive& ar) {
  // Moves m_state from writing or reading to written or read around the scene record. An exception
  // skips the second step, so after a failed load OpenIntoScene puts the state back to idle
  // itself.
  const bool storing = ar.IsStoring();
  // Sampled before the record runs, so the decision below rests on what the call started with.
  const bool keyframes = m_selectedObjects;
  m_state = storing ? kDocWriting : kDocReading;
  SerializeScene(ar);
  m_state = storing ? kDocWritten : kDocRead;
  if (keyframes) return;  // a key-frame file is no message of the scene
  const std::string name = ar.GetStream().Name();
  // The scene takes the name of the stream, which during a save through a temporary file is the
  // temporary name; SaveDocument sets the real one after the commit.
  if (CSceneElements* active = GetActiveScene(); active && !name.empty()) active->SetFilePath(name);
}

// Chooses between the key-frame record, writing and reading. m_archiveOverride names the scene for
// one call only: each way through clears it, so a later archive falls back to the active scene.
void CTimelineDoc::SerializeScene(Archive& ar) {
  if (m_selectedObjects) {
    // The key-frame file record of the selected nodes replaces the document record.
    m_archiveOverride = nullptr;
    SerializeSelectedObjects(ar);
    return;
  }
  if (!m_host->CanSerialize()) {
    m_archiveOverride = nullptr;
    return;
  }
  if (!ar.IsStoring()) m_justLoaded = true;
  // Copied before the override is cleared on the next line.
  CSceneElements* record = m_archiveOverride ? m_archiveOverride : GetActiveScene();
  m_archiveOverride = nullptr;
  // Reading and writing run with the canvas's context current; WriteArchive gives it up again once
  // the record is written.
  if (ITimelineCanvas* canvas = GetCanvas()) {
    canvas->ReleaseSecondContext();
    canvas->MakeContextCurrent(true);
  }
  if (ar.IsStoring()) {
    WriteArchive(ar, record);
    return;
  }
  // The channel that holds the record is preferred, so that a scene outside the current channel is
  // read with its own raster; the current channel is the fallback.
  CFrameBuffer* channel = record ? ChannelOf(record) : GetCurrentChannel();
  if (!channel) channel = GetCurrentChannel();
  ApplyArchiveRead(ar, record, channel);
}

bool CTimelineDoc::SerializeBackground(Archive& ar) {
  CSceneElements* record = GetActiveScene();
  ArchiveHost host(*this, record, GetCurrentChannel());
  if (ar.IsStoring()) {
    // Storing takes the background fields from the live scene, because m_record still describes
    // the last record read or written.
    CSceneGraph* graph = GraphOf(record);
    m_record.hasBackground = graph && dynamic_cast<CBackground*>(graph->GetBackground());
    m_record.backgroundKind = m_backgroundKind;
  }
  return MessageArchive::SerializeBackground(ar, m_record, host);
}

// Builds the record in a copy of m_record, fills it from the scene and writes it. m_record is
// replaced only at the end, so a failed write leaves it as it was.
void CTimelineDoc::WriteArchive(Archive& ar, CSceneElements* record) {
  CSceneGraph* graph = record ? record->GetSceneGraph() : nullptr;
  ArchiveHost host(*this, record, ChannelOf(record));
  DocumentRecord out = m_record;
  out.version = kDocumentRecordVersion;
  if (record)
    for (size_t i = 0; i < out.counters.size(); ++i) out.counters[i] = record->GetObjectCounter(int32_t(i));
  if (graph) {
    const SceneRaster& raster = record->GetRaster(3);
    out.lastFrame = graph->GetLastOutFrame();
    out.width = raster.width;
    out.height = raster.height;
    // A raster of 9:10 is stored as 0.9; a zero denominator gives 1.0 instead of a division by
    // zero.
    out.aspect = raster.aspectDen != 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;
    out.frameRate = raster.frameRate;
    CFrameBuffer* current = GetCurrentChannel();
    CNode* node = GetCurrentNode(current ? current->GetCurrentScene() : nullptr);
    // -1 stands for no current node; AfterSceneRead tests for the same value and then picks a node
    // itself.
    out.currentNodeId = node ? node->GetId() : -1;
    out.hasBackground = dynamic_cast<CBackground*>(graph->GetBackground()) != nullptr;
    out.backgroundKind = m_backgroundKind;
    out.versionText = m_versionText;
    out.preloadFrame = graph->GetPreloadFrame();
    m_preloadFrame = out.preloadFrame;
  }
  // The clock page's bindings travel as scene properties: the page writes them before the scene does.
  if (graph && GetCanvas()) m_host->TellClockTimerDialog(*graph, true);
  try {
    MessageArchive::Write(ar, out, host);
  } catch (...) {
    // The exception goes on to the caller after the message, so that SaveDocument does not commit
    // the file.
    m_host->ShowMessage("Record failed!");
    throw;
  }
  if (ITimelineCanvas* canvas = GetCanvas(); canvas && canvas->IsContextCurrent()) canvas->MakeContextCurrent(false);
  graph->SetCreatorVersion(m_versionText);
  m_record = out;
}

// Reads a document record into a scene: empties the given one or has the channel create one, reads
// under a cleanup handler, then publishes the record and hands over to AfterSceneRead.
void CTimelineDoc::ApplyArchiveRead(Archive& ar, CSceneElements* record, CFrameBuffer* channel) {
  if (record && record->GetSceneGraph()) {
    CSceneGraph* graph = record->GetSceneGraph();
    graph->DeleteAllNodes(20);
    graph->SetBackground(nullptr);
    // The entry for this graph would otherwise go on pointing to a node that has just been
    // deleted.
    m_currentNodes.erase(graph);
  } else if (channel && channel->CreateNewScene(false, nullptr, true)) {
    // The new scene becomes the record before the host is built below, because the host takes its
    // graph from it.
    record = channel->GetCurrentScene();
  }
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->MakeContextCurrent(true);

  ArchiveHost host(*this, record, channel);
  DocumentRecord read = m_record;  // older versions keep the counters they do not store
  if (record)
    for (size_t i = 0; i < read.counters.size(); ++i) read.counters[i] = record->GetObjectCounter(int32_t(i));
  try {
    MessageArchive::Read(ar, read, host);
    // Inside the try block on purpose: a file found to be cut short after its record was read gets
    // the same cleanup as a failing record. The name is set only by OpenIntoScene, so other
    // archives are not checked.
    if (!m_wholeMessageFile.empty()) CheckMessageEnd(ar);
  } catch (...) {
    if (host.SceneRecordStarted()) {
      // Nothing half-read stays: not the nodes, nor a current node that was announced on the way.
      CSceneGraph* graph = record->GetSceneGraph();
      m_currentNodes.erase(graph);
      graph->DeleteAllNodes(20);
      m_host->UpdateTimeDisplay(0);
      // While the channel is playing, the background is left in place.
      if (!channel || !channel->IsPlaying()) graph->SetBackground(nullptr);
      record->SetFilePath("Untitled");
      if (channel) channel->NotifySceneChanged(record);
    }
    // Passed on so that OpenIntoScene can show the text and report the failure.
    throw;
  }
  m_record = read;
  // The kind comes from m_backgroundKind, which SerializeBackgroundObject updated from the object
  // itself during the read.
  m_record.backgroundKind = m_backgroundKind;
  for (size_t i = 0; i < read.counters.size(); ++i) record->SetObjectCounter(int32_t(i), read.counters[i]);
  AfterSceneRead(record, channel, read, m_archiveOwn);
}

// A message is its document record and then only whole sections (the properties and what plug-ins
// add): bytes after the record that form none are a file cut short, and an incomplete graphic must not
// read as a whole one.
void CTimelineDoc::CheckMessageEnd(Archive& ar) {
  // Taken and cleared in one step, so the check runs once per opened file.
  const std::string file = std::exchange(m_wholeMessageFile, {});
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  // Without a usable size the check is skipped; a remainder larger than the file would also make
  // the subtraction below wrap around.
  if (ec || ar.Remaining() > size) return;
  // The position where the record ended: a 1000-byte file with 200 bytes unread gives 800, and
  // sections have to start there. With nothing unread the message is accepted as it is.
  const uint64_t recordEnd = uint64_t(size) - ar.Remaining();
  if (ar.Remaining() == 0 || SectionsStartAt(file, recordEnd)) return;
  throw ArchiveException(ArchiveException::endOfFile,
                         file + " is cut short: the end of the message (its property section) is missing or broken");
}

// Brings the scene's surroundings up to date after a good read: creator version, properties,
// events, views, preload frame and running time. With own set, as OpenIntoScene does, the views
// are also told and a node is selected.
void CTimelineDoc::AfterSceneRead(CSceneElements* record, CFrameBuffer* channel, const DocumentRecord& read,
                                  bool own) {
  CSceneGraph* graph = record->GetSceneGraph();
  ITimelineCanvas* canvas = GetCanvas();
  if (canvas) canvas->SetChannelFrame(0);
  // The version text is applied only from record version 16 on; for older records the graph keeps
  // what it has.
  if (read.version >= 16) graph->SetCreatorVersion(read.versionText);
  if (IPropertyManager* properties = m_host->GetPropertyManager()) properties->Bind(record);
  const int32_t number = channel ? channel->GetNumber() : m_channels->GetCurrentChannelNumber();
  m_host->FireKestoEvent(11, number, record);
  m_host->ReleaseHostContext();
  if (canvas) m_host->TellClockTimerDialog(*graph, false);
  if (own) {
    NotifyViews(nullptr, kHintBatchBegin, record);
    NotifyViews(nullptr, 0x10012, record);
    // The stored id is used only from version 10 on and when it is not -1. If it is not used, or
    // no node has it, the last node is selected.
    CNode* node = read.version >= 10 && read.currentNodeId != -1 ? graph->GetNodeById(read.currentNodeId) : nullptr;
    if (!node) node = graph->GetLastNode();
    NotifyViews(nullptr, kHintSelectNode, node);
    if (canvas) canvas->RememberCurrentNode(GetCurrentNode(nullptr));
    m_host->UpdateTimeDisplay(0);
    if (channel && channel->GetBoardContext()) channel->SetExpressTake(true);
  }
  if (read.hasTrailer) {
    m_preloadFrame = read.preloadFrame;
    if (m_preloadFrame != graph->GetPreloadFrame()) graph->SetPreloadFrame(m_preloadFrame);
  }
  // A message made at another frame rate keeps its running time on this channel's rate.
  if (read.rateFactor != 0.0f) graph->ScaleByFactor(read.rateFactor);
  if (m_host->GetPreference("PREVIEW_MODE", 0) != 0 && channel) channel->SetLoopMode(true, true);
}

// ---------------------------------------------------------------------------------------------------
// Message files

std::string CTimelineDoc::ResolvePath(const std::string& path) const {
  const Paths* paths = m_host->GetPaths();
  if (!paths || Paths::IsNativeAbsolute(path)) return path;
  // A file already under the root needs no resolving.
  const std::string root = paths->Root().string();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (!root.empty() && path.rfind(root, 0) == 0) return path;
  std::optional<std::filesystem::path> file = paths->Resolve(path);
  return file ? file->string() : std::string();
}

// Opens a message file into a scene and returns whether it was read. Properties are read first,
// then the document record through Serialize; event 3 is fired before the record, then 4 on
// success or 5 on failure.
bool CTimelineDoc::OpenIntoScene(const std::string& path, CSceneElements* record) {
  m_host->Log(kLoadCategory, LOG_LEVEL_ROUTINE, "OnOpenDocument called for " + path);
  m_state = kDocIdle;
  if (GetLiveCount() > 1) {
    m_host->ShowMessage(kSceneAlreadyOpenText);
    return false;
  }
  CSceneGraph* graph = GraphOf(record);
  // The graph's own record is preferred to the one passed in; the active scene is the last resort.
  CSceneElements* target = graph && graph->GetRecord() ? graph->GetRecord() : record;
  if (!target) target = GetActiveScene();
  if (IPropertyManager* properties = m_host->GetPropertyManager()) {
    properties->Clear();
    properties->Bind(target);
    // A failure in the properties is shown but does not stop the opening; the message text is
    // limited to 260 characters.
    try {
      properties->ReadMessageProperties(path.empty() ? path : ResolvePath(path));
    } catch (const std::exception& e) {
      m_host->ShowMessage("Error reading in KEIFlet properties - \n\n" + std::string(e.what()).substr(0, 260));
    }
  }
  if (!path.empty()) {
    m_messagePath = path;
    if (target) target->SetFilePath(path);
    if (EndsWithNoCase(path, ".kst")) m_state = kDocReading;
  }
  CFrameBuffer* channel = target ? ChannelOf(target) : nullptr;
  if (!channel) channel = GetCurrentChannel();
  const int32_t number = channel ? channel->GetNumber() : m_channels->GetCurrentChannelNumber();
  m_host->FireKestoEvent(3, number, target);

  // Directs the read in SerializeScene to this scene instead of the active one.
  m_archiveOverride = target;
  bool ok = false;
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) throw ArchiveException(ArchiveException::generic, "Cannot open " + path);
    FileStream stream(file, FileStream::read);
    Archive ar(stream, Archive::load);
    // Makes AfterSceneRead notify the views and select a node; the file name on the next line
    // turns on the end check.
    m_archiveOwn = true;
    m_wholeMessageFile = file;
    Serialize(ar);
    ok = true;
  } catch (const std::exception& e) {
    m_host->ShowMessage(e.what());
  }
  // Reached after success and after a caught failure alike, so none of these one-time settings
  // carries over into the next archive.
  m_archiveOwn = false;
  m_wholeMessageFile.clear();
  m_archiveOverride = nullptr;
  if (!ok) {
    m_host->FireKestoEvent(5, number, target);
    m_state = kDocIdle;
    return false;
  }
  // Without a target the read may have created the scene, so the active one is looked up only now.
  CSceneElements* read = target ? target : GetActiveScene();
  // The elements read take their property values from the containers the message brought.
  if (IPropertyManager* properties = m_host->GetPropertyManager()) properties->ReattachProperties();
  SetPathNameForScene(path, true, read);
  SetSceneModified(false, read);
  m_host->FireKestoEvent(4, number, read);
  CSceneGraph* readGraph = read ? read->GetSceneGraph() : nullptr;
  if (readGraph && readGraph->GetDefaultTransitionName() != "Default") {
    NotifyViews(nullptr, kHintSceneRecord, read);
    NotifyViews(nullptr, kHintTransitions, nullptr);
  }
  // Pauses waiting on a GPI that the board also reads as a global GPI are pointed out.
  if (readGraph) readGraph->CheckGpiPauses();
  m_host->Log(kLoadCategory, LOG_LEVEL_ROUTINE, "OnOpenDocument exited successfully");
  return true;
}

bool CTimelineDoc::OnSaveDocument(const std::string& path) { return SaveDocument(path, true); }

// Writes the message, or the selected nodes' key frames when m_selectedObjects is set, and returns
// whether it succeeded. A key-frame save adds no properties, leaves the modified flag alone and
// does not fire event 2.
bool CTimelineDoc::SaveDocument(const std::string& path, bool throughTemporary) {
  const SavingMark saving(*this);
  m_saveTarget = path;
  m_lastSaveError.clear();
  // Kept in a local because the member is cleared at the end, while the later steps still depend
  // on it.
  const bool keyframes = m_selectedObjects;
  const int32_t number = m_channels->GetCurrentChannelNumber();
  m_host->FireKestoEvent(1, number, nullptr);
  bool ok = false;
  try {
    const std::string file = ResolvePath(path);
    if (file.empty()) throw ArchiveException(ArchiveException::generic, "Cannot save to " + path);
    // The old message stays whole until the new one is: a full disk or a kill leaves it as it was.
    std::optional<SafeSave> save;
    if (throughTemporary) save.emplace(file);
    const std::string target = save ? save->TemporaryPath().string() : file;
    {
      // The inner block closes the archive and stream before the property section is written to
      // the same file and before the commit.
      FileStream stream(target, FileStream::write);
      Archive ar(stream, Archive::store);
      m_archiveOwn = true;
      Serialize(ar);
      ar.Flush();
    }
    // The property section goes into the same file before it takes the old one's place: the message
    // and its properties are one write.
    if (!keyframes)
      if (IPropertyManager* properties = m_host->GetPropertyManager()) properties->WriteMessageProperties(target);
    if (save) {
      save->Commit();
      // Serialize named the scene after the temporary file, so the real name is put back here.
      if (CSceneElements* active = GetActiveScene(); active && !keyframes) active->SetFilePath(file);
    }
    ok = true;
  } catch (const std::exception& e) {
    // Kept besides being shown, so the reason can still be read after the call; the next save
    // clears it.
    m_lastSaveError = e.what();
    m_host->ShowMessage(e.what());
  }
  m_archiveOwn = false;
  if (ok && !keyframes) {
    m_host->FireKestoEvent(2, number, nullptr);
    SetModifiedFlag(false);
  }
  m_saveTarget.clear();
  // The key-frame choice holds for one save, whether it succeeded or not.
  m_selectedObjects = false;
  if (!keyframes)
    if (CFrameBuffer* channel = GetCurrentChannel()) channel->ClearSceneBaseName(nullptr);
  return ok;
}

// Saves a copy directly to the given file, without SaveDocument's temporary file.
bool CTimelineDoc::WriteToFile(const std::filesystem::path& file) {
  // The checked save writes its own temporary file first and renames it; the scene keeps the path it had.
  CSceneElements* active = GetActiveScene();
  const std::string kept = active ? active->GetFilePath(true) : std::string();
  const bool ok = SaveDocument(file.string(), false);
  // Serialize gave the scene the name of the written file. The old path is restored only if the
  // same scene is still active.
  if (active && GetActiveScene() == active) active->SetFilePath(kept);
  return ok;
}

void CTimelineDoc::SetMessageNumber(int32_t number) {
  // Numbers outside 0 to kMaxMessageNumber become 0 rather than being clamped to the nearest
  // limit.
  if (number < 0 || number > document::kMaxMessageNumber) number = 0;
  SetActiveSceneMessageNumber(number);
  RecordHost().ShowMessageNumber(number);
}

// Returns false when the path has a narrow form, which is then in out as UTF-8. It returns true,
// with out untouched, when the path is too long or has characters outside Windows-1252.
bool CTimelineDoc::SetWidePathName(const std::u16string& wide, std::string& out, bool addExtension) {
  std::u16string path = wide;
  if (addExtension) {
    const size_t slash = path.find_last_of(u"\\/");
    const size_t dot = path.find_last_of(u'.');
    // A dot counts only after the last separator, so the one in "show.1\clip" belongs to the
    // folder and the file still gets ".kst".
    const bool hasDot = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    const size_t extension = hasDot ? path.size() - dot - 1 : 0;
    // Fewer than two characters after the dot are not taken for an extension: "clip.a" becomes
    // "clip.a.kst", while "clip.v1" stays as it is.
    if (extension < 2) path += u".kst";
  }
  // Cutting a path would name another file: a path that does not fit is refused.
  if (path.size() >= 260) return true;
  m_widePath = path;
  if (!HasCp1252Form(path)) {
    // The wide path is kept although no narrow form exists, and the flag marks it as the only
    // form.
    m_widePathOnly = true;
    return true;
  }
  out = Utf16ToUtf8(path);
  m_widePathOnly = false;
  return false;
}

void CTimelineDoc::SetPathName(const std::string& path, bool addToRecent) {
  SetPathNameForScene(path, addToRecent, nullptr);
}

// Sets the document's path and title and names the scene, the active one if record is null. An
// empty path gives the title "Untitled" and does not enter the recent files.
void CTimelineDoc::SetPathNameForScene(const std::string& path, bool addToRecent, CSceneElements* record) {
  m_pathName = path;
  m_title = path.empty() ? std::string("Untitled") : Paths::FileName(path);
  if (CSceneElements* scene = record ? record : GetActiveScene()) {
    SceneMarks::SetDocumentPath(*scene, path);
    // The record is named by its file: the channel's caption and message status show its number. A
    // scene without a file keeps no name ("Untitled" is what it shows then).
    if (!path.empty() && path != "Untitled") scene->SetName(path);
  }
  if (addToRecent && !path.empty()) m_host->AddToRecentFiles(path);
}

}  // namespace kesto
