#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBackDesigner.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// The record words of one video's edits (v 0 A, 1 B).
enum Word { kEndH = 1, kEndW = 3, kEndX = 5, kEndY = 7, kFrames = 9, kStartH = 11, kStartW = 13, kStartX = 15, kStartY = 17,
            kEase = 21, kFade = 23, kClipTop = 25, kClipBottom = 27, kClipLeft = 29, kClipRight = 31, kOn = 38 };

void VideoToRecord(const SqueezeVideoEdits& e, int v, SqueezeRecord& r) {
  int32_t* w = r.w;
  w[kEndH + v] = e.endHeight, w[kEndW + v] = e.endWidth, w[kEndX + v] = e.endX, w[kEndY + v] = e.endY;
  w[kFrames + v] = e.frames;
  w[kStartH + v] = e.startHeight, w[kStartW + v] = e.startWidth, w[kStartX + v] = e.startX, w[kStartY + v] = e.startY;
  w[kEase + v] = e.ease, w[kFade + v] = e.fade;
  w[kClipTop + v] = e.clipTop, w[kClipBottom + v] = e.clipBottom, w[kClipLeft + v] = e.clipLeft,
  w[kClipRight + v] = e.clipRight;
  w[kOn + v] = e.on;
}

void RecordToVideo(const SqueezeRecord& r, int v, SqueezeVideoEdits& e) {
  const int32_t* w = r.w;
  e.endHeight = w[kEndH + v], e.endWidth = w[kEndW + v], e.endX = w[kEndX + v], e.endY = w[kEndY + v];
  e.frames = w[kFrames + v];
  e.startHeight = w[kStartH + v], e.startWidth = w[kStartW + v], e.startX = w[kStartX + v], e.startY = w[kStartY + v];
  e.ease = w[kEase + v] != 0, e.fade = w[kFade + v];
  e.clipTop = w[kClipTop + v], e.clipBottom = w[kClipBottom + v], e.clipLeft = w[kClipLeft + v],
  e.clipRight = w[kClipRight + v];
  e.on = w[kOn + v] != 0;
}

// The rectangle words (height, width, x, y) of one end of video v.
std::array<int, 4> RectWords(bool end, int v) {
  return end ? std::array<int, 4>{kEndH + v, kEndW + v, kEndX + v, kEndY + v}
             : std::array<int, 4>{kStartH + v, kStartW + v, kStartX + v, kStartY + v};
}

}  // namespace

CDialogSabrSqueezeBack::CDialogSabrSqueezeBack(CZirnPanel* zirn, ISqueezePanelHost* host)
    : m_zirn(zirn), m_host(host != nullptr ? host : &m_noHost) {}

CDialogSabrSqueezeBack::~CDialogSabrSqueezeBack() {
  if (m_registered && m_zirn != nullptr && m_zirn->SqueezeBackPanel() == this) m_zirn->SetSqueezeBackPanel(nullptr);
}

void CDialogSabrSqueezeBack::OnInitDialog() {
  if (m_zirn != nullptr) m_effect = m_zirn->CurrentSqueezeEffect();
  m_canPasteRecord = m_canPasteStartEnd = false;
  LoadAllEffects();
  m_tabs = BindSqueezeTabs(m_zirn);
  m_tab = 0;
  GpiEdited();
  m_startEndClip.fill(0);
  m_designerCopied = false;
  ReadBoardVersion();
  m_lines = SqueezeLines(m_zirn, m_tabs[0]);
  m_indicator = kNone;
  m_lastSent = -1;
  if (m_zirn != nullptr) {
    m_zirn->SetSqueezeBackPanel(this);
    m_registered = true;
  }
}

std::string CDialogSabrSqueezeBack::TabLabel(int tab) const {
  if (m_tabs[tab] < 0) return "FSQ Board " + std::to_string(tab + 1);
  char text[40];
  std::snprintf(text, sizeof text, "FSQ Board %d (%d)", tab + 1, m_tabs[tab] + 1);
  return text;
}

bool CDialogSabrSqueezeBack::SendToBoard(int tab) {
  if (tab < 0 || tab >= kSqueezeBoards) return false;
  return SendSqueezeCommand(m_zirn, m_tabs[tab], m_command);
}

bool CDialogSabrSqueezeBack::SendToBoard(int tab, const std::string& text) {
  m_command = text;
  return SendToBoard(tab);
}

void CDialogSabrSqueezeBack::LoadAllEffects() {
  if (m_zirn == nullptr) return;
  const bool graphics = SqueezeSettingsFileExists(m_zirn, kSqueezeGraphicFile);
  bool failed = !SqueezeSettingsFileExists(m_zirn, kSqueezeRecordFile);
  for (int tab = 0; tab < kSqueezeBoards; ++tab)
    for (int effect = 0; effect < kSqueezeEffects; ++effect) {
      SqueezeRecord& record = Record(tab, effect);
      if (failed) {
        record = SqueezeRecord{};
        continue;
      }
      failed = !m_zirn->ReadSqueezeRecord(tab, effect, record) ||
               (graphics && !m_zirn->ReadSqueezeGraphic(effect, m_zirn->SqueezeGraphic(effect)));
      if (failed) record = SqueezeRecord{};
      else if (tab == m_tab && effect == m_effect) ShowEffect();
    }
  ShowEffect();
}

bool CDialogSabrSqueezeBack::SaveAllEffects() {
  if (m_zirn == nullptr) return false;
  StoreEffect();
  bool saved = true;
  // The ten graphics are the same for every tab: each is written once, with the first tab's records.
  for (int tab = 0; saved && tab < kSqueezeBoards; ++tab)
    for (int effect = 0; saved && effect < kSqueezeEffects; ++effect)
      saved = (tab != 0 || m_zirn->WriteSqueezeGraphic(effect, m_zirn->SqueezeGraphic(effect))) &&
              m_zirn->WriteSqueezeRecord(tab, effect, Record(tab, effect));
  m_zirn->ReloadSqueezeQuickKeys({});
  return saved;
}

bool CDialogSabrSqueezeBack::SaveSqueezeMessage(const std::string& path) {
  SqueezeBackSettingsSet set;
  for (int index = 0; index < kSqueezeRecords; ++index) set.records[index] = m_records[index];
  if (m_zirn != nullptr)
    for (int effect = 0; effect < kSqueezeEffects; ++effect) set.graphics[effect] = m_zirn->SqueezeGraphic(effect);
  return WriteSqueezeBackMessage(path, set);
}

int CDialogSabrSqueezeBack::LoadSqueezeMessage(const std::string& path) {
  SqueezeBackSettingsSet set;
  if (m_zirn == nullptr || !ReadSqueezeBackMessage(path, set)) return 1;
  for (int index = 0; index < kSqueezeRecords; ++index) m_records[index] = set.records[index];
  m_zirn->StoreSqueezeSettings(set);
  m_zirn->ShowSqueezeQuickKeys(true);
  ShowEffect();
  return 0;
}

void CDialogSabrSqueezeBack::StoreEffect() {
  if (m_tab < kSqueezeBoards && m_effect < kSqueezeEffects) {
    SqueezeRecord& r = CurrentRecord();
    for (int v = 0; v < 2; ++v) VideoToRecord(m_edits.video[v], v, r);
    r.w[33] = m_edits.interpolate, r.w[34] = m_edits.graphicOnTop, r.w[35] = m_edits.layering;
    r.w[36] = m_edits.background, r.w[37] = m_edits.graphicPlane, r.w[42] = m_edits.dissolve;
  }
  for (int k = 0; k < kSqueezeEffects; ++k) {
    Record(0, k).w[43] = m_edits.inGpi[k];
    Record(0, k).w[44] = m_edits.outGpi[k];
    for (int tab = 0; tab < kSqueezeBoards; ++tab) Record(tab, k).w[45] = m_edits.active[k][tab];
    std::memset(m_records[0].names[k], 0, sizeof m_records[0].names[k]);
    std::strncpy(m_records[0].names[k], m_edits.names[k].c_str(), kMaxNameLength);
  }
}

void CDialogSabrSqueezeBack::ShowEffect() {
  const SqueezeRecord& r = CurrentRecord();
  for (int v = 0; v < 2; ++v) {
    RecordToVideo(r, v, m_edits.video[v]);
    m_edits.video[v].position = std::clamp(m_edits.video[v].position, 0, SliderMax(v));
  }
  m_edits.interpolate = r.w[33] != 0, m_edits.graphicOnTop = r.w[34] != 0, m_edits.layering = r.w[35];
  m_edits.background = r.w[36] != 0, m_edits.graphicPlane = r.w[37] != 0, m_edits.dissolve = r.w[42] != 0;
  for (int k = 0; k < kSqueezeEffects; ++k) {
    m_edits.inGpi[k] = Record(0, k).w[43];
    m_edits.outGpi[k] = Record(0, k).w[44];
    for (int tab = 0; tab < kSqueezeBoards; ++tab) m_edits.active[k][tab] = Record(tab, k).w[45] != 0;
    m_edits.names[k] = std::string(m_records[0].names[k], strnlen(m_records[0].names[k], kMaxNameLength));
  }
  if (m_zirn != nullptr) m_zirn->SetCurrentSqueezeEffect(m_effect);
}

std::string CDialogSabrSqueezeBack::MsgLabel(int effect) const {
  if (m_zirn == nullptr) return {};
  const SqueezeGraphicRecord& graphic = m_zirn->SqueezeGraphic(effect);
  if (graphic.stored == 0 || graphic.board != m_tab) return {};
  if (graphic.number != -1) return std::to_string(graphic.number);
  return std::string(graphic.name, strnlen(graphic.name, sizeof graphic.name));
}

void CDialogSabrSqueezeBack::FireEffect(bool out, int effect, bool play) {
  if (!HasBoardPixels() || effect < 0 || effect >= kSqueezeEffects) return;
  StoreEffect();
  FireSqueezeEffect(m_zirn, m_tabs, m_records, m_lines, out, effect, play);
  for (auto& video : m_edits.video) video.position = out ? 0 : SliderMax(&video - m_edits.video.data());
  m_indicator = out ? kFiredOut : kFiredIn;
  m_lastSent = effect;
  if (m_zirn != nullptr) m_zirn->SetCurrentSqueezeEffect(effect);
}

void CDialogSabrSqueezeBack::OnGPITrigger(int gpi, WPARAM, LPARAM) {
  for (int effect = 0; effect < kSqueezeEffects; ++effect) {
    if (Record(0, effect).w[43] == gpi) FireEffect(false, effect, true);
    if (Record(0, effect).w[44] == gpi) FireEffect(true, effect, true);
  }
}

void CDialogSabrSqueezeBack::ReadBoardVersion() {
  const ZirnEntries& zirn = kesto::Zirn();
  const int slot = m_tabs[m_tab];
  if (zirn.DGetZIRNInfo == nullptr || slot < 0) return;
  SendToBoard(m_tab, "\\IR\\\\");
  if (zirn.DGetZIRNInfo(slot, nullptr) != 8) return;
  std::shared_ptr<CFrameBuffer> keep;
  CFrameBufferTarq* tarq = FindSqueezeTarq(m_zirn, slot, &keep);
  CZirnInterface* board = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
  bool busy = false;
  for (int read = 0; board != nullptr && board->IsBoardBusy(busy) && busy && read < 10; ++read)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uintptr_t value = 0;
  if (zirn.DGetZIRNBufPtr == nullptr || zirn.DTranslateMemPtr == nullptr || zirn.DGetZIRNBufPtr(slot, &value, 11) == 0)
    return;
  const auto* memory = static_cast<const char*>(zirn.DTranslateMemPtr(slot, value));
  if (memory == nullptr) return;
  char text[8];
  std::snprintf(text, sizeof text, "%c-%c", memory[26], memory[37]);
  m_version = text;
}

// ---- the controls ----

void CDialogSabrSqueezeBack::SelectEffect(int effect) {
  if (effect < 0 || effect >= kSqueezeEffects) return;
  StoreEffect();
  m_effect = effect;
  ShowEffect();
}

void CDialogSabrSqueezeBack::FireIn(int effect) {
  SelectEffect(effect);
  FireEffect(false, effect, true);
}

void CDialogSabrSqueezeBack::FireOut(int effect) { FireEffect(true, effect, true); }

// The current effect's edits are stored before another tab is shown, so none are lost.
void CDialogSabrSqueezeBack::SelectTab(int tab) {
  if (tab < 0 || tab >= kSqueezeBoards || tab == m_tab) return;
  StoreEffect();
  m_tab = tab;
  ReadBoardVersion();
  ShowEffect();
}

void CDialogSabrSqueezeBack::SendSlider(int video, int position) {
  char text[64];
  std::snprintf(text, sizeof text, "\\SQ\\A\\%d\\%d\\%d\\\\", m_effect + 1, video, position == 0 ? 0 : 2 * position + 1);
  SendToBoard(m_tab, text);
}

void CDialogSabrSqueezeBack::MoveSlider(int v, int position, bool both) {
  if (m_effect != m_lastSent) FireEffect(false, m_effect, false);
  position = std::clamp(position, 0, SliderMax(v));
  m_edits.video[v].position = position;
  int video = v + 1;
  if (both) {
    m_edits.video[1 - v].position = position;
    video = 3;
  }
  SendSlider(video, position);
}

void CDialogSabrSqueezeBack::StepSlider(int v, bool forward) {
  SqueezeVideoEdits& video = m_edits.video[v];
  const int next = video.position + (forward ? 1 : -1);
  if (next < 0 || next > SliderMax(v)) return;
  video.position = next;
  SendSlider(v + 1, next);
}

void CDialogSabrSqueezeBack::ClickVideoOn(int v) {
  char text[64];
  std::snprintf(text, sizeof text, "\\SQ\\V\\%d\\%d\\%d\\\\", v + 1, int(m_edits.video[v].on), m_edits.layering);
  SendToBoard(m_tab, text);
}

void CDialogSabrSqueezeBack::ClickBackground() {
  char text[64];
  std::snprintf(text, sizeof text, "\\SQ\\B\\%d\\0\\\\", int(m_edits.background));
  SendToBoard(m_tab, text);
}

void CDialogSabrSqueezeBack::ClickGraphic() {
  char text[64];
  std::snprintf(text, sizeof text, "\\SQ\\G\\%d\\%d\\\\", int(m_edits.graphicOnTop), int(m_edits.graphicPlane));
  SendToBoard(m_tab, text);
}

void CDialogSabrSqueezeBack::SetPrimaryVideo() {
  for (int tab = 0; tab < kSqueezeBoards; ++tab) SendToBoard(tab, "\\SQ\\0\\\\");
  m_indicator = kPrimaryVideo;
  if (m_zirn != nullptr && m_zirn->SqueezeQuickKeys() != nullptr) m_zirn->SqueezeQuickKeys()->ShowPrimaryVideo();
}

void CDialogSabrSqueezeBack::ClearEffect() {
  SqueezeRecord& r = CurrentRecord();
  for (int i = 1; i <= 40; ++i) r.w[i] = 0;
  r.w[41] = -1;
  r.w[42] = r.w[45] = 0;
  r.startSet = r.endSet = 0;
  m_edits.names[m_effect].clear();
  m_edits.active[m_effect][m_tab] = false;
  std::memset(m_records[0].names[m_effect], 0, sizeof m_records[0].names[m_effect]);
  ShowEffect();
}

void CDialogSabrSqueezeBack::SwapStartEnd() {
  StoreEffect();
  SqueezeRecord& r = CurrentRecord();
  for (int i = 1; i <= 8; ++i) std::swap(r.w[i], r.w[i + 10]);
  ShowEffect();
}

void CDialogSabrSqueezeBack::CopyRecord() {
  StoreEffect();
  m_recordClip = CurrentRecord();
  m_canPasteRecord = true;
}

void CDialogSabrSqueezeBack::PasteRecord() {
  if (!m_canPasteRecord) return;
  SqueezeRecord& r = CurrentRecord();
  for (int i = 1; i <= 40; ++i) r.w[i] = m_recordClip.w[i];
  r.w[42] = m_recordClip.w[42];
  r.w[45] = m_recordClip.w[45];
  m_edits.active[m_effect][m_tab] = r.w[45] != 0;
  ShowEffect();
}

void CDialogSabrSqueezeBack::CopyStartEnd(bool end) {
  StoreEffect();
  const SqueezeRecord& r = CurrentRecord();
  int at = 0;
  for (int v = 0; v < 2; ++v) {
    for (int word : RectWords(end, v)) m_startEndClip[at++] = r.w[word];
    for (int word : {kOn + v, kClipTop + v, kClipBottom + v, kClipLeft + v, kClipRight + v})
      m_startEndClip[at++] = r.w[word];
  }
  m_copyStatus = end ? "End Copied" : "Start Copied";
  m_canPasteStartEnd = true;
}

void CDialogSabrSqueezeBack::PasteStartEnd(bool end) {
  if (!m_canPasteStartEnd) return;
  StoreEffect();
  SqueezeRecord& r = CurrentRecord();
  int at = 0;
  for (int v = 0; v < 2; ++v) {
    const std::array<int, 4> rect = RectWords(end, v);
    for (int word : rect) r.w[word] = m_startEndClip[at++];
    for (int word : {kOn + v, kClipTop + v, kClipBottom + v, kClipLeft + v, kClipRight + v})
      r.w[word] = m_startEndClip[at++];
    const std::array<int, 4> other = RectWords(!end, v);
    if (r.w[other[0]] == 0 && r.w[other[1]] == 0) {
      for (int i = 0; i < 4; ++i) r.w[other[i]] = r.w[rect[i]];
      if (r.w[kFrames + v] == 0) r.w[kFrames + v] = 30;
    }
  }
  ShowEffect();
}

bool CDialogSabrSqueezeBack::IsMessageName(const std::string& text) const {
  if (text.size() > 8) return true;
  for (unsigned char c : text)
    if (std::isalpha(c)) return true;
  return false;
}

void CDialogSabrSqueezeBack::StoreMsg() {
  const int slot = m_tabs[m_tab];
  if (!HasBoardPixels() || slot < 0 || m_zirn == nullptr) return;
  SqueezeGraphicRecord& graphic = m_zirn->SqueezeGraphic(m_effect);
  kesto::Zirn().DBltPixels(slot, 0, 0, std::min(m_lines, SqueezeGraphicRecord::kLines), kSqueezeWidth, graphic.pixels, 1, 1);
  graphic.stored = 1;
  graphic.board = m_tab;
  graphic.ntsc = m_lines != kSqueezeLinesPal ? 1 : 0;
  std::memset(graphic.name, 0, sizeof graphic.name);
  if (IsMessageName(m_edits.msg)) {
    graphic.number = -1;
    std::strncpy(graphic.name, m_edits.msg.c_str(), sizeof graphic.name - 1);
  } else {
    graphic.number = std::atoi(m_edits.msg.c_str());
  }
  m_edits.active[m_effect][m_tab] = true;
  CurrentRecord().w[45] = 1;
  StoreEffect();
  ShowEffect();
}

void CDialogSabrSqueezeBack::ClearMsg() {
  if (m_tabs[m_tab] < 0 || m_zirn == nullptr) return;
  SqueezeGraphicRecord& graphic = m_zirn->SqueezeGraphic(m_effect);
  graphic.stored = 0;
  graphic.number = -1;
  std::memset(graphic.name, 0, sizeof graphic.name);
}

void CDialogSabrSqueezeBack::Read() {
  SaveAllEffects();
  if (IsMessageName(m_edits.msg)) m_host->ReadMessage(m_edits.msg, -1, m_tabs[m_tab]);
  else m_host->ReadMessage({}, std::atoi(m_edits.msg.c_str()), m_tabs[m_tab]);
  LoadAllEffects();
}

// The name is a plain name in the messages folder: separators and parent steps are refused.
bool CDialogSabrSqueezeBack::SaveFsqMsg() {
  const std::string& text = m_edits.msg;
  if (text.empty()) return false;
  std::string path;
  if (IsMessageName(text)) {
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos || text == "..") return false;
    const std::string folder = m_zirn != nullptr ? m_zirn->Host().MessagesDirectory() : std::string();
    if (folder.empty()) return false;
    const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path target = (base / text).lexically_normal();
    if (target.parent_path() != base && target.parent_path() != base.parent_path() / base.filename()) return false;
    path = target.string();
  } else {
    path = m_host->NumberedMessagePath(std::atoi(text.c_str()));
  }
  if (path.empty() || !m_host->ConfirmSaveTarget(path)) return false;
  return SaveSqueezeMessage(path);
}

void CDialogSabrSqueezeBack::SetMsgText(const std::string& text) {
  m_edits.msg = text.find('.') != std::string::npos ? std::string() : text;
}

void CDialogSabrSqueezeBack::NameEdited(int effect) {
  if (m_zirn == nullptr || effect < 0 || effect >= kSqueezeEffects) return;
  StoreEffect();
  m_zirn->WriteSqueezeGraphic(effect, m_zirn->SqueezeGraphic(effect));
  m_zirn->WriteSqueezeRecord(m_tab, effect, Record(m_tab, effect));
}

void CDialogSabrSqueezeBack::ActiveColumnOneClicked(int effect) { NameEdited(effect); }

void CDialogSabrSqueezeBack::GpiEdited() {
  if (!m_host->HasGpiManager()) return;
  for (int k = 0; k < kSqueezeEffects; ++k) Record(m_tab, k).w[43] = Record(m_tab, k).w[44] = 0;
  StoreEffect();
  for (int k = 0; k < kSqueezeEffects; ++k)
    for (int gpi : {m_edits.inGpi[k], m_edits.outGpi[k]})
      if (gpi > 0) m_host->AssignSqueezeGpi(gpi);
  SaveAllEffects();
}

void CDialogSabrSqueezeBack::EnableKwikTool(bool on) {
  if (m_zirn != nullptr) m_zirn->ShowSqueezeQuickKeys(on);
}

bool CDialogSabrSqueezeBack::KwikToolShown() const {
  return m_zirn != nullptr && m_zirn->SqueezeQuickKeys() != nullptr && m_zirn->SqueezeQuickKeys()->IsVisible();
}

void CDialogSabrSqueezeBack::ToggleInterpolate() {
  StoreEffect();
  ShowEffect();
}

void CDialogSabrSqueezeBack::FramesChanged(int v) {
  m_edits.video[v].position = std::clamp(m_edits.video[v].position, 0, SliderMax(v));
}

void CDialogSabrSqueezeBack::OpenDesigner(bool end) {
  StoreEffect();
  SqueezeRecord& r = CurrentRecord();
  const bool firstTime = end ? r.endSet == 0 : r.startSet == 0;
  if (firstTime) {
    const int height = int(m_lines * 0.3), width = int(kSqueezeWidth * 0.3);
    for (int word : RectWords(end, 0)) r.w[word] = 0;
    const std::array<int, 4> a = RectWords(end, 0), b = RectWords(end, 1);
    r.w[a[0]] = height, r.w[a[1]] = width;
    r.w[b[0]] = height, r.w[b[1]] = 216, r.w[b[2]] = int(kSqueezeWidth * 0.6), r.w[b[3]] = int((m_lines / 2) * 0.6);
    r.w[kOn] = r.w[kOn + 1] = 1;
    r.w[35] = 0;
    if (!end) {
      r.w[kFrames] = r.w[kFrames + 1] = 15;
      r.w[kEase] = r.w[kEase + 1] = 1;
      r.startSet = 1;
    } else {
      r.endSet = 1;
    }
  }
  CDialogSabrSqueezeBackDesigner designer(this, end);
  if (m_host->RunDesigner(designer)) {
    if (!end) {
      r.w[45] = 1;
      m_edits.active[m_effect][m_tab] = true;
      if (r.endSet == 0) {
        for (int i = 1; i <= 8; ++i) r.w[i] = r.w[i + 10];
        r.endSet = 1;
      }
    } else if (r.startSet == 0) {
      for (int i = 1; i <= 8; ++i) r.w[i + 10] = r.w[i];
      if (r.w[kFrames] == 0) r.w[kFrames] = 30;
      if (r.w[kFrames + 1] == 0) r.w[kFrames + 1] = 30;
      r.startSet = 1;
    }
  }
  m_indicator = end ? kFiredOut : kFiredIn;
  ShowEffect();
}

void CDialogSabrSqueezeBack::OnOK() {
  SaveAllEffects();
  CFrameBufferMgr* manager = m_zirn != nullptr ? m_zirn->Host().SceneChannelManager() : nullptr;
  if (manager != nullptr && manager->NextChannelNumberForBoard(-1) != -1)
    m_host->SaveFsqSettings(m_edits.background, m_edits.graphicPlane, m_edits.graphicOnTop);
}

}  // namespace kesto
