/*
 * Opens up to four output boards as one rendering context and runs colour fills, mixer changes and
 * single-frame video grabs through the board render device. Construction goes in order through
 * devices, function table, board context, mixer, slots and raster; when a device or the context
 * cannot be had, Shutdown leaves the object without boards. MakeCurrent is the gate for drawing
 * work, and a real switch to the context also blanks the board buffers. A fill compiles one
 * display list per distinct colour and plays the lists as a board animation, borrowing the context
 * when it is not current.
 */
#include "gl_resources/contexts/QuonGLContext.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gl_resources/contexts/ContextServices.h"
#include "render_device/GL.h"

namespace {

constexpr GLenum kBoardTextureParameter = 0x8100;
constexpr GLint kBoardTextureValue = 0x8102;

CGL* Board() { return GL(kQuonDevice); }

void* BoardPointer(int handle) { return reinterpret_cast<void*>(static_cast<intptr_t>(handle)); }

// Types 2 to 4 count as high definition. A type without a case of its own gets the 720 by 486
// raster at 29.97, so the context still ends up with usable dimensions.
VideoResolution PresetFor(int videoType, bool* highDefinition) {
  VideoResolution r;
  *highDefinition = videoType >= 2 && videoType <= 4;
  switch (videoType) {
  case 1: r = {720, 576, 1067, 1000, 0, 0, 25.0f}; break;
  case 2: r = {1280, 720, 1, 1, 0, 0, 59.94f}; break;
  case 3: r = {1920, 1080, 1, 1, 0, 0, 29.97f}; break;
  case 4: r = {1920, 1080, 1, 1, 0, 0, 24.0f}; break;
  default: r = {720, 486, 9, 10, 0, 0, 29.97f}; break;
  }
  return r;
}

// Truncates rather than rounds, so 0.5 gives 127.5 and then 127. Components must lie in 0 to 1, as
// converting a float that does not fit uint8_t is undefined.
uint8_t ToByte(float component) { return uint8_t(component * 255.0f); }

}  // namespace

int SwapPairedOutput(int output) {
  switch (output) {
  case 1: return 2;
  case 2: return 1;
  case 3: return 4;
  case 4: return 3;
  default: return -1;
  }
}

CQuonGLContext::CQuonGLContext(bool open, int boardCount, const int* boardNumbers, bool antialias)
    : m_antialias(antialias) {
  // Leaving here keeps the count at 0 and the handle list empty, which IsValid and GetBoardSlot
  // report as having no boards.
  if (!open || boardCount <= 0 || boardCount >= 5 || !boardNumbers) return;
  m_boardCount = boardCount;
  m_boardHandles.assign(size_t(boardCount), kesto::gl::kInvalidBoardHandle);
  m_boardSlots.assign(size_t(boardCount), -1);
  for (int i = 0; i < boardCount; ++i) {
    const int handle = kesto::gl::OpenBoardDevice(boardNumbers[i]);
    if (handle == kesto::gl::kInvalidBoardHandle) {
      // Shutdown empties m_boardHandles, so the loop must stop before it indexes the vector again;
      // the zeroed count then ends construction just below.
      Shutdown(true);
      break;
    }
    m_boardHandles[size_t(i)] = handle;
    m_boardMap[boardNumbers[i]] = handle;
  }
  if (m_boardCount == 0) return;

  CGL* board = Board();
  if (!board) {
    Shutdown(true);
    return;
  }
  board->LoadFunctionTable();
  std::vector<void*> devices;
  for (int handle : m_boardHandles) devices.push_back(BoardPointer(handle));
  m_boardContext = board->CreateContext(m_boardCount, devices.data());
  if (!m_boardContext) {
    Shutdown(true);
    return;
  }
  board->VideoIOTimecodeSync();
  if (m_boardCount > 1) board->SetMultiObelMode(m_boardContext, 1);
  m_mixer = kesto::gl::MakeBoardMixer(this);
  for (int i = 0; i < m_boardCount; ++i) m_boardSlots[size_t(i)] = board->GetObelSlot(devices[size_t(i)]);
  m_raster = PresetFor(board->GetVideoType(), &m_highDefinition);
}

// A virtual call made during construction or destruction runs this class's Shutdown, so an
// override in a derived class is not reached from here.
CQuonGLContext::~CQuonGLContext() { Shutdown(false); }

// May run twice, since the destructor calls it again after a failed construction; by then the
// context is null and the lists are empty. The context is deleted before the devices it was
// created on are closed.
void CQuonGLContext::Shutdown(bool unloadTables) {
  CGL* board = Board();
  if (m_boardContext && board) board->DeleteContext(m_boardContext);
  m_boardContext = nullptr;
  for (int handle : m_boardHandles) kesto::gl::CloseBoardDevice(handle);
  m_boardHandles.clear();
  m_boardSlots.clear();
  m_boardCount = 0;
  m_boardMap.clear();
  m_mixer.reset();
  if (!board) return;
  board->Log(nullptr);
  board->Time(false);
  if (unloadTables) board->UnloadFunctionTable();
}

int CQuonGLContext::AddRef() { return ++m_refCount; }

// The count starts at 1 for the creator, so the object must come from new and be given up through
// Release. The result is a local copy because the member no longer exists after the delete.
int CQuonGLContext::Release() {
  const int count = --m_refCount;
  if (count <= 0) delete this;
  return count;
}

void* CQuonGLContext::GetDeviceHandle() {
  return m_boardHandles.empty() ? nullptr : BoardPointer(m_boardHandles[0]);
}

bool CQuonGLContext::IsValid(int) { return !m_boardHandles.empty(); }

bool CQuonGLContext::SwapBuffers() { return Board()->SwapBuffers(m_boardContext); }

bool CQuonGLContext::LockContext() { return Board()->LockContext(m_boardContext); }

bool CQuonGLContext::UnlockContext() { return Board()->UnlockContext(m_boardContext); }

bool CQuonGLContext::ShareLists(void* other) { return Board()->ShareLists(m_boardContext, other); }

// Without the null test, a context that was never created would equal "no current context" and
// report itself as current.
bool CQuonGLContext::IsCurrent() { return m_boardContext && Board()->GetCurrentContext() == m_boardContext; }

int CQuonGLContext::GetBoardSlot(int index) {
  if (m_boardCount == 0 || index < 0 || index >= m_boardCount) return -1;
  return m_boardSlots[size_t(index)];
}

// Positions fall as slots rise: slot 4 is position 10. An unknown slot stays -1 instead of turning
// into 15.
int CQuonGLContext::GetBoardPosition(int index) {
  const int slot = GetBoardSlot(index);
  return slot == -1 ? -1 : 14 - slot;
}

int CQuonGLContext::FindBoardByPosition(int position) {
  for (int i = 0; i < m_boardCount; ++i)
    if (GetBoardPosition(i) == position) return i;
  return -1;
}

// Position -1 names the channel as a whole. With channel number 2 and two boards, the board at
// index 1 is "FB2b"; with a single board the letter is dropped and the name is "FB2". A position
// that no board holds gives an empty string.
std::string CQuonGLContext::GetChannelName(int position) {
  if (position == -1) return "FB" + std::to_string(m_channelNumber);
  const int index = FindBoardByPosition(position);
  if (index == -1) return {};
  std::string name = "FB" + std::to_string(m_channelNumber);
  if (m_boardCount >= 2) name += char('a' + index);
  return name;
}

// Returns early when the wanted state is already in force, so repeated calls do not blank the
// buffers again. ForceMakeCurrent skips that check.
bool CQuonGLContext::MakeCurrent(bool make) {
  if (make && !m_boardContext) return false;
  if (Board()->GetCurrentContext() == (make ? m_boardContext : nullptr)) return true;
  return ForceMakeCurrent(make);
}

bool CQuonGLContext::ForceMakeCurrent(bool make) {
  LockContext();
  const bool switched = Board()->MakeCurrent(make ? m_boardContext : nullptr, nullptr);
  // Selector 4 has no stored colour, so the buffers are cleared to GetColor's default. The context
  // is current by now, so the nested fill does not call MakeCurrent and cannot recurse.
  if (switched && make) FillBoardBuffers(1, 4);
  UnlockContext();
  return switched;
}

// Decided by the frame rate alone: 59.94 rounds up to 60 and gives false, 29.97 rounds up to 30
// and gives true.
bool CQuonGLContext::IsInterlaced() { return std::ceil(m_raster.frameRate) != 60.0f; }

bool CQuonGLContext::FillBoardBuffers(int count, ...) {
  if (count < 1) return false;
  std::vector<int> selectors;
  va_list args;
  va_start(args, count);
  // count must not exceed the number of int selectors really passed, because reading past the last
  // argument is undefined.
  for (int i = 0; i < count; ++i) selectors.push_back(va_arg(args, int));
  va_end(args);
  return FillBoardBuffersList(selectors);
}

bool CQuonGLContext::FillBoardBuffersList(const std::vector<int>& selectors) {
  if (selectors.empty()) return false;
  const bool wasCurrent = IsCurrent();
  if (!wasCurrent) MakeCurrent(true);
  CGL* board = Board();
  std::unique_ptr<IBoardFieldAnimation> animation = kesto::gl::MakeBoardAnimation(1, m_boardCount);
  std::map<uint32_t, GLuint> lists;
  if (animation && animation->Create(1, 1, nullptr)) {
    std::vector<BoardFieldPair> pairs;
    for (int selector : selectors) {
      const RGBA color = GetColor(selector);
      // Packs the bytes with red lowest, so opaque red is 0xFF0000FF. Selectors whose colours
      // agree to the byte share one list, and deleting through the map frees each list once.
      const uint32_t key = uint32_t(ToByte(color.r)) | uint32_t(ToByte(color.g)) << 8 |
                           uint32_t(ToByte(color.b)) << 16 | uint32_t(ToByte(color.a)) << 24;
      auto found = lists.find(key);
      if (found == lists.end()) {
        LockContext();
        const GLuint list = board->GenLists(1);
        // GL_COMPILE records the clear without executing it; it takes effect when the animation
        // plays the list.
        board->NewList(list, GL_COMPILE);
        board->ClearColor(color.r, color.g, color.b, color.a);
        board->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        board->EndList();
        UnlockContext();
        found = lists.emplace(key, list).first;
      }
      pairs.push_back({selector == 0 ? 1 : selector, found->second});
    }
    if (animation->AddField(int(pairs.size()), pairs.data(), board, true)) {
      animation->ClearChain(-1);
      // Waiting makes the fill synchronous, so the lists are no longer being played when they are
      // deleted below.
      if (animation->Start(board)) animation->WaitUntilDone(unsigned(-1));
    }
  }
  // The animation goes before the lists it refers to, and the lists go while the context they
  // belong to is still current.
  animation.reset();
  for (const auto& [key, list] : lists) board->DeleteLists(list, 1);
  if (!wasCurrent) MakeCurrent(false);
  return true;
}

void CQuonGLContext::Trace(const char* format, ...) {
  char buffer[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
}

// Stores the colour without drawing; the board buffers show it after the next fill that selects
// it.
bool CQuonGLContext::SetColor(int which, const RGBA& color) {
  if (which == 1) m_firstColor = color;
  else if (which == 2) m_secondColor = color;
  else return false;
  return true;
}

RGBA CQuonGLContext::GetColor(int which) {
  if (which == 1) return m_firstColor;
  if (which == 2) return m_secondColor;
  return {};
}

// The mixer is made after the board context, so a context without boards has none. The mixer calls
// then return false or do nothing, and MixerGetProgramSource answers 1.
bool CQuonGLContext::MixerSwapSources(bool mix) {
  if (!m_mixer) return false;
  m_mixer->SwapSources(mix);
  return true;
}

bool CQuonGLContext::MixerSwapSourcesAndChannels() {
  if (!m_mixer) return false;
  m_mixer->SwapSourcesAndChannels();
  return true;
}

bool CQuonGLContext::MixerSwapChannels() {
  if (!m_mixer) return false;
  m_mixer->SwapChannels();
  return true;
}

void CQuonGLContext::MixerSetTransition(int source, int duration, int mode) {
  if (m_mixer) m_mixer->SetTransition(source, duration, mode);
}

int CQuonGLContext::MixerGetProgramSource() { return m_mixer ? m_mixer->ProgramSource() : 1; }

void CQuonGLContext::MixerSetDuration(int duration) {
  if (m_mixer) m_mixer->SetDuration(duration);
}

std::string CQuonGLContext::GetMixerLabel(int source) { return m_mixer ? m_mixer->GetOutputLabel(source) : ""; }

// Old animations are deleted before the two stored colours are written, so leftovers do not play
// over the fresh fill.
bool CQuonGLContext::ResetBoard() {
  void* context = m_boardContext;
  const bool wasCurrent = IsCurrent();
  if (!wasCurrent) MakeCurrent(true);
  if (m_mixer) m_mixer->Reset();
  kesto::gl::NotifyBoardReset();
  Board()->DeleteAllAnimations(context);
  FillBoardBuffers(2, 1, 2);
  if (!wasCurrent) MakeCurrent(false);
  return true;
}

// The board loads the video frame into a texture, which is read back and reworked in memory. The
// window device's context is released first and the board's at the end, so a caller that was
// drawing must make its own context current again. A block supplied by the caller must hold
// texture width times height times 4 bytes. One allocated here stays in *pixels even if the grab
// then fails, and is still the caller's to free.
bool CQuonGLContext::CaptureVideoFrame(int* frameSize, int* textureSize, unsigned char** pixels) {
  if (!frameSize || !textureSize || !pixels) return false;
  GL(kWindowDevice)->MakeCurrent(nullptr, nullptr);
  if (!MakeCurrent(true)) return false;

  const int frameWidth = int(std::ceil(double(m_raster.width)));
  const int frameHeight = int(std::ceil(double(m_raster.height)));
  const SIZE texture = kesto::gl::ComputeTextureSize(frameWidth, frameHeight, 1);
  frameSize[0] = frameWidth;
  frameSize[1] = frameHeight;
  textureSize[0] = texture.cx;
  textureSize[1] = texture.cy;
  const size_t rowBytes = size_t(texture.cx) * 4;
  if (!*pixels) *pixels = static_cast<unsigned char*>(std::malloc(rowBytes * size_t(texture.cy)));
  if (!*pixels) {
    MakeCurrent(false);
    return false;
  }

  CGL* board = Board();
  board->Enable(GL_TEXTURE_2D, nullptr);
  GLuint name = 0;
  board->GenTextures(1, &name);
  board->BindTexture(GL_TEXTURE_2D, name);
  board->TexParameteri(GL_TEXTURE_2D, kBoardTextureParameter, kBoardTextureValue);
  board->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  board->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  board->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  board->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  board->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // A setup error does not end the grab. Reading it here resets the GL error, so it is not
  // mistaken for a failure of the VLM calls checked next.
  if (GLenum error = board->GetError()) Trace("Video Capture error on texture parameter setup was 0x%X\n", error);

  bool ok = false;
  board->VidTexImage2DVLM(0, texture.cx, texture.cy, texture.cx, texture.cy);
  if (GLenum error = board->GetError()) {
    Trace("Video Capture error on VidTexImage2DVLM was 0x%X\n", error);
  } else {
    board->VidTexGetPixelsVLM(0, 0, *pixels);
    if (GLenum error = board->GetError()) {
      Trace("Video Capture error on VidTexGetPixelsVLM was 0x%X\n", error);
    } else {
      ok = true;
    }
  }
  if (ok) {
    unsigned char* data = *pixels;
    // Exchanges the first and third byte of each pixel to give the RGBA order callers receive.
    for (size_t i = 0; i < size_t(texture.cx) * size_t(texture.cy); ++i) std::swap(data[i * 4], data[i * 4 + 2]);
    for (int row = 0; row < texture.cy; ++row) {
      unsigned char* line = data + rowBytes * size_t(row);
      // Blanks row 0 and whatever lies outside the frame. If a 720 by 486 frame sits in a 1024 by
      // 512 texture, rows 486 to 511 are zeroed and rows 1 to 485 keep the first 2880 of their
      // 4096 bytes.
      if (row == 0 || row >= frameHeight)
        std::memset(line, 0, rowBytes);
      else if (frameWidth < texture.cx)
        std::memset(line + size_t(frameWidth) * 4, 0, rowBytes - size_t(frameWidth) * 4);
    }
  }
  board->DeleteTextures(1, &name);
  board->Disable(GL_TEXTURE_2D, nullptr);
  MakeCurrent(false);
  return ok;
}
