/*
 * Carries the calls of a file read over to a document, its channel manager and its channels.
 * DocumentLink wraps the document and hands out ChannelLink objects through GetChannel; a
 * ChannelLink looks up its channel's current scene, scene graph or scene manager at the call, so
 * it keeps no pointer that a scene change could leave behind. Where a manager, channel or scene is
 * missing, the answer is a neutral one such as false, 0, null or an empty string. SaveBitmapFont
 * belongs before a read and RestoreBitmapFont after one that failed, with a share of the font
 * record held in between.
 */
#include "app/ui/SceneLinks.h"

#include <cstring>

#include <cstdio>
#include <utility>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramScenePages.h"
#include "document/MessageFiles.h"
#include "document/TimelineDoc.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int32_t kEraseForRead = 20;

// Accepts a null channel, so callers need to test only the scene they get back.
CSceneElements* CanvasScene(const CFrameBuffer* channel) {
  return channel != nullptr ? channel->GetCurrentScene() : nullptr;
}

// A scene record the read may fill as it is: idle in its manager, an untouched blank scene (by the main
// frame's full-screen 2D mode) that nobody changed.
bool IsReusable(CSceneElements* scene) {
  if (scene == nullptr || !scene->IsStateBit0()) return false;
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  // Stays empty when there is no main frame, which keeps an unknown mode apart from a mode that is
  // off.
  std::optional<bool> fullScreen2DMode;
  if (frame != nullptr) fullScreen2DMode = frame->GetFullScreen2Mode() != 0;
  return scene->IsReusableBlankScene(fullScreen2DMode);
}

// Pads with zeros to eight digits: 42 gives "00000042.kst", and a negative number counts as 0.
// Even the ten digits of the largest int32_t fit the buffer with the extension.
std::string NumberFileName(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%08d.kst", number < 0 ? 0 : number);
  return name;
}

}  // namespace

// Joins folder and file name with exactly one separator added if the folder does not end in one:
// "/msgs" and 42 give "/msgs/00000042.kst", "C:\msgs" gives "C:\msgs\00000042.kst". An empty
// folder gives the bare file name.
std::string MessagePathIn(const std::string& folder, int32_t number) {
  if (folder.empty()) return NumberFileName(number);
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + NumberFileName(number);
  // A native folder keeps native separators; a stored Windows folder its backslashes.
  return folder + (folder.front() == '/' ? "/" : "\\") + NumberFileName(number);
}

// ---- ChannelLink ----

int32_t ChannelLink::Number() const { return m_channel ? m_channel->GetNumber() : 0; }

bool ChannelLink::HasCanvasManager() const { return m_channel && m_channel->GetCanvasSceneManager() != nullptr; }

bool ChannelLink::HasOutputManager() const { return m_channel && m_channel->GetOutputSceneManager() != nullptr; }

// The base kind is reported as 0, the same as no channel, so callers such as HasBoard can take a
// nonzero kind as a board.
int32_t ChannelLink::BoardKind() const {
  if (!m_channel) return 0;
  const int32_t kind = m_channel->GetBoardKind();
  return kind == kBoardKindBase ? 0 : kind;
}

bool ChannelLink::HasBoard() const { return m_channel && (m_channel->HasBoardContext() || BoardKind() != 0); }

bool ChannelLink::IsPlaying() const { return m_channel && m_channel->IsPlaying(); }

void ChannelLink::SetPlaying(bool playing) {
  if (m_channel) m_channel->SetPlaying(playing);
}

bool ChannelLink::IsCueing() const { return m_channel && m_channel->IsCueing(); }

bool ChannelLink::IsHeldByView() const { return m_channel && m_channel->IsHeld(); }

// Asks for a board context in particular; a board kind alone, which is enough for HasBoard, does
// not count here.
bool ChannelLink::IsBoardCueRunning() const { return m_channel && m_channel->IsCueing() && m_channel->HasBoardContext(); }

bool ChannelLink::IsReadingSceneTree() const {
  CSceneManager* canvas = m_channel ? m_channel->GetCanvasSceneManager() : nullptr;
  return canvas != nullptr && canvas->IsReadingSceneList();
}

// Leaves the channel with a current scene that the read can fill, and returns false if there is
// none in the end. A canvas scene manager is required.
bool ChannelLink::PrepareSceneForRead(bool addAsNewScene) {
  if (!m_channel || !m_channel->GetCanvasSceneManager()) return false;
  CSceneElements* current = CanvasScene(m_channel.get());
  // IsReusable is false for a null scene, so adding to a channel without a scene also creates one
  // here. A reusable blank scene falls through and is prepared in place, which avoids an empty
  // scene left beside the new one.
  if (addAsNewScene && !IsReusable(current)) {
    if (!m_channel->CreateNewScene(true, nullptr, true)) return false;
  } else if (current != nullptr) {
    m_channel->PrepareNewScene(kEraseForRead);
  } else {
    // Reached only when replacing in a channel without a scene. The result is not tested here
    // because the lookup below shows whether a scene came of it.
    m_channel->CreateNewScene(true, nullptr, true);
  }
  // Looked up again, since creating or preparing a scene may have changed which one is current.
  CSceneElements* prepared = CanvasScene(m_channel.get());
  if (prepared != nullptr) m_channel->SetCurrentSceneOn(prepared, false);
  return prepared != nullptr;
}

// Only a positive result of the manager counts as a read; zero is a failure like a negative one.
bool ChannelLink::ReadSceneTree(const std::string& path) {
  CSceneManager* canvas = m_channel ? m_channel->GetCanvasSceneManager() : nullptr;
  return canvas != nullptr && canvas->ReadSceneList(path) > 0;
}

void ChannelLink::SetSceneFile(const std::string& path, bool replace) {
  CSceneElements* scene = CanvasScene(m_channel.get());
  if (scene == nullptr) return;
  (void)replace;  // the record stays where it is; only its path changes
  scene->SetFilePath(path);
}

std::string ChannelLink::GetSceneFile() const {
  CSceneElements* scene = CanvasScene(m_channel.get());
  return scene != nullptr ? scene->GetFilePath(true) : std::string();
}

// Returns -1 for no scene and for a number that is empty, has a character other than a digit or is
// longer than nine characters. "00000042" gives 42 and "12a" gives -1.
int32_t ChannelLink::GetSceneMessageNumber() const {
  CSceneElements* scene = CanvasScene(m_channel.get());
  if (scene == nullptr) return -1;
  const std::string number = scene->GetMessageNumber();
  // Nine digits reach at most 999999999, which fits an int, so std::stoi below can neither
  // overflow nor meet text it cannot convert.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) return -1;
  return std::stoi(number);
}

void ChannelLink::SetCurrentMessage(const std::string& path) {
  if (CSceneElements* scene = CanvasScene(m_channel.get())) scene->SetMessageName(path);
}

void ChannelLink::ClearCurrentSceneName() {
  if (m_channel) m_channel->ClearSceneBaseName();
}

void ChannelLink::ReportMissingImages() {
  CTextureManager* pool = GetTextureManager();
  CSceneElements* scene = CanvasScene(m_channel.get());
  if (pool == nullptr || scene == nullptr) return;
  pool->ReportMissingImages(scene->GetMessageNumber());
}

// The channel is notified even without a current scene; the scene passed is null then.
void ChannelLink::NotifySceneChanged() {
  if (m_channel) m_channel->NotifySceneChanged(CanvasScene(m_channel.get()));
}

bool ChannelLink::HasSceneGraph() const { return m_channel && m_channel->GetSceneGraph() != nullptr; }

// A channel without a scene graph counts as static, so callers need not ask HasSceneGraph first.
bool ChannelLink::IsSceneStatic() {
  CSceneGraph* graph = m_channel ? m_channel->GetSceneGraph() : nullptr;
  return graph == nullptr || graph->UpdateIsStatic();
}

void ChannelLink::ActivateDefaultTransition() {
  if (CSceneGraph* graph = m_channel ? m_channel->GetSceneGraph() : nullptr) graph->ActivateDefaultTransition(false);
}

// The channels carry no cut transitions until the effects subsystem exists.
std::string ChannelLink::CutInName() const { return {}; }
std::string ChannelLink::CutOutName() const { return {}; }

int32_t ChannelLink::GetCurrentFrame() const { return m_channel ? m_channel->GetCurrentFrame() : 0; }

void ChannelLink::SetFrame(int32_t frame) {
  if (m_channel) m_channel->SetCurrentFrame(frame, false);
}

void ChannelLink::DownloadAnimation() {
  if (m_channel) m_channel->DownloadAnimation(nullptr, nullptr);
}

bool ChannelLink::IsLooping() const { return m_channel && m_channel->IsLoopMode(); }

// Besides leaving loop mode this sends the transport to frame 0, so the loop's position is not
// kept.
void ChannelLink::StopLooping() {
  if (!m_channel) return;
  m_channel->SetLoopMode(false);
  m_channel->SetTransportFrame(0, false);
}

// The back-ends' board play (with its play parameters) comes with the board subsystem: a channel
// without one does not start.
bool ChannelLink::BoardPlay(BoardPlayParams* params) {
  (void)params;
  return false;
}

void ChannelLink::TakeWithEffect(BoardPlayParams* params) {
  if (!m_channel) return;
  // The parameters hold for this take only.
  const BoardEffectParams kept = m_channel->GetBoardEffect();
  // With null parameters the take runs on the effect the channel already has, and putting the kept
  // one back changes nothing.
  if (params) m_channel->SetBoardEffect(*params);
  m_channel->TakeWithEffect(false, 0, -1);
  m_channel->SetBoardEffect(kept);
}

void ChannelLink::Stop() {
  if (m_channel) m_channel->StopPlayback(false);
}

// ---- DocumentLink ----

int32_t DocumentLink::GetMessageNumber() const { return m_document.GetMessageNumber(); }

// A number out of range becomes 0 and is not clamped to the nearest limit: both -1 and one above
// the maximum are stored as 0.
void DocumentLink::SetMessageNumber(int32_t number) {
  if (number < 0 || number > document::kMaxMessageNumber) number = 0;
  m_document.SetMessageNumberValue(number);
}

// Without a main frame the folder is empty, and the result is a bare file name such as
// "00000042.kst".
std::string DocumentLink::BuildMessagePath(int32_t number) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return MessagePathIn(frame != nullptr ? frame->GetMessagesDirectory() : std::string(), number);
}

// Reads the document's number echo flag, the same one that ClearNumberTyped resets.
bool DocumentLink::IsNumberTypedNotRecorded() const { return m_document.GetNumberEcho(); }

void DocumentLink::ClearNumberTyped() { m_document.SetNumberEcho(false); }

void DocumentLink::SetRestartNumberEntry() { m_document.SetRestartNumberEntry(1); }

std::string DocumentLink::GetPathName() const { return m_document.GetPathName(); }

void DocumentLink::SetReading(bool reading) {
  if (reading) {
    m_document.SetDocumentState(kDocReading);
  } else if (m_document.GetDocumentState() == kDocReading) {
    m_document.SetDocumentState(kDocIdle);
  }
}

// Gives back the share still held after a read that succeeded, since only a restore or the next
// save releases it otherwise.
DocumentLink::~DocumentLink() {
  if (m_savedFont != nullptr) m_savedFont->Release();
}

void DocumentLink::RefreshProperties() { RefreshScenePages(m_document); }

// Holds a share of the style's current font record so that it outlives a read that replaces it. A
// style without a record leaves null here, and a restore then passes that null on.
void DocumentLink::SaveBitmapFont() {
  BitmapFontRecord* current = m_document.GetStyleEffects().GetBitmapFontPointer();
  // The new share is taken before the old one is released, so saving the same record twice cannot
  // bring its count to zero in between.
  if (current != nullptr) current->IncrementShareCount();
  if (m_savedFont != nullptr) m_savedFont->Release();
  m_savedFont = current;
}

// A read that failed: the style has its record of before the read again (the one held aside goes).
void DocumentLink::RestoreBitmapFont() {
  // The record is linked to the style while the share held here still keeps it alive.
  m_document.RelinkStyleBitmapFont(m_savedFont);
  // The pointer is cleared as the share is released, so the destructor or a later save cannot
  // release it a second time.
  if (m_savedFont != nullptr) std::exchange(m_savedFont, nullptr)->Release();
}

void DocumentLink::ReapplyPendingBitmapFont() { m_document.RestoreHeldBitmapFont(); }

void DocumentLink::NotifyStyleEffects() {
  m_document.NotifyViews(nullptr, kHintStyleEffects, &m_document.GetStyleEffects());
}

// The active scene goes along with the hint, where NotifyStyleEffects sends the style effects
// instead.
void DocumentLink::NotifyViews(uint32_t hint) { m_document.NotifyViews(nullptr, hint, m_document.GetActiveScene()); }

bool DocumentLink::OpenIntoScene(const std::string& path) { return m_document.OpenIntoScene(path, nullptr); }

void DocumentLink::EraseWithFlags(int32_t flags, bool confirm) {
  (void)confirm;  // the erase prompt comes with the erase dialog; a read erases without asking
  if (CFrameBuffer* channel = m_document.GetCurrentChannel()) channel->PrepareNewScene(flags);
}

bool DocumentLink::ReadEffectsFile(const std::string& path) { return m_document.SerializeEffectFile(path, true); }

bool DocumentLink::ReadDefaultEffects(const std::string& path) { return m_document.LoadDefaultEffects(path); }

// Popon files come with their subsystem: none reads yet.

bool DocumentLink::GetStyleFont(std::string& face, uint8_t (&guid)[16], bool& bitmapFont) const {
  face = m_document.GetStyleFont().lfFaceName;
  // The parameter is a reference to an array, so sizeof gives its full 16 bytes and not the size
  // of a pointer.
  std::memcpy(guid, m_document.GetStyleEffects().m_StyleGuid, sizeof guid);
  bitmapFont = m_document.GetStyleEffects().m_BitmapFontLink != 0;
  return true;
}

void DocumentLink::GenerateObjectTextures() {
  if (CSceneGraph* graph = m_document.GetSceneGraph()) graph->GenerateObjectTextures(0);
}

bool DocumentLink::ReadPoponFile(const std::string& path, std::string& text) {
  (void)path;
  text = "Please select a 2D window before reading the popon file";
  return false;
}

bool DocumentLink::HasChannelManager() const { return m_document.GetChannelManager() != nullptr; }

// Number 0 stands for the current channel. The returned link is owned by this object, so callers
// must not delete it or keep it longer than the DocumentLink; null means no manager or no such
// channel.
IReadChannel* DocumentLink::GetChannel(int32_t number) {
  CFrameBufferMgr* manager = m_document.GetChannelManager();
  if (manager == nullptr) return nullptr;
  std::shared_ptr<CFrameBuffer> channel = number == 0 ? manager->GetCurrentChannel() : manager->GetChannel(number);
  if (!channel) return nullptr;
  // The key is the channel's own number and not the argument: with channel 2 current, asking for 0
  // and for 2 gives the same link.
  std::unique_ptr<ChannelLink>& link = m_channels[channel->GetNumber()];
  if (!link) link = std::make_unique<ChannelLink>();
  // Binding is repeated at each call, so a channel replaced under the same number is picked up. A
  // pointer handed out earlier for that number then works on the new channel too.
  link->Bind(std::move(channel));
  return link.get();
}

// Returns 0 without a manager, the number that GetChannel takes as the current channel.
int32_t DocumentLink::GetCurrentChannelNumber() const {
  CFrameBufferMgr* manager = m_document.GetChannelManager();
  return manager != nullptr ? manager->GetCurrentChannelNumber() : 0;
}

int32_t DocumentLink::GetChannelCount() const {
  CFrameBufferMgr* manager = m_document.GetChannelManager();
  return manager != nullptr ? int32_t(manager->GetChannels(false).size()) : 0;
}

void DocumentLink::SetActiveChannel(int32_t number) {
  if (CFrameBufferMgr* manager = m_document.GetChannelManager()) manager->SetCurrentChannel(number, true, true);
}

bool DocumentLink::ClonePreview() {
  CFrameBufferMgr* manager = m_document.GetChannelManager();
  // The shared pointer keeps the channel alive while the manager works on the plain pointer below.
  std::shared_ptr<CFrameBuffer> channel = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  return channel && manager->ClonePreview(channel.get());
}

// False does not always mean failure: it is also the answer when the channel is already the
// current one and nothing had to change. Unlike in GetChannel, 0 has no special meaning here and
// is looked up as it is.
bool DocumentLink::SelectChannel(int32_t number) {
  CFrameBufferMgr* manager = m_document.GetChannelManager();
  if (manager == nullptr || number == manager->GetCurrentChannelNumber()) return false;
  std::shared_ptr<CFrameBuffer> channel = manager->GetChannel(number);
  return channel && manager->SelectChannel(channel.get(), true);
}

// Both values are narrowed to 32 bits for the manager, and its answer is dropped.
void DocumentLink::ChannelManagerOperation(WPARAM a, LPARAM b) {
  if (CFrameBufferMgr* manager = m_document.GetChannelManager()) (void)manager->QueryValue(int32_t(a), int32_t(b));
}

}  // namespace kesto
