/*
 * Shares one live-video texture per board context among counted handles. Create joins the record
 * the registry holds for the current context, or builds one through SetUp and enters it; Destroy
 * drops a reference and, with the last, deletes the texture, the registry entry and the record.
 * Attach moves a handle when the board's context has changed. The static getters answer from the
 * current context's record and otherwise from the defaults. Create holds the registry's lock while
 * it calls Find and Enter, which take it again, so the lock has to be recursive.
 */
#include "render_device/VideoTexture.h"

#include <memory>
#include <utility>

#include "render_device/ThreadDeviceState.h"

namespace {
// Names the registry built last; it is set and cleared without a lock, so the registry must be
// built before other threads ask for it.
CVideoTextureRegistry* g_registry = nullptr;
constexpr GLenum kBoardTextureParameter = 0x8100;
constexpr GLint kBoardTextureValue = 0x8103;
constexpr GLint kClamp = 0x2900;

// The board device is looked up for a question or a release; the thread's own selection (the device it
// draws on) is given back afterwards, so asking never moves a drawing thread to another device.
class KeepSelection {
public:
  KeepSelection() : m_previous(kesto::render::CurrentThreadState().device) {}
  ~KeepSelection() { kesto::render::CurrentThreadState().device = m_previous; }
  KeepSelection(const KeepSelection&) = delete;
  KeepSelection& operator=(const KeepSelection&) = delete;

private:
  CGL* m_previous;
};
}  // namespace

CVideoTextureRegistry::CVideoTextureRegistry() { g_registry = this; }

CVideoTextureRegistry::~CVideoTextureRegistry() {
  // A registry built later may have taken the place, and its pointer must survive this one's end.
  if (g_registry == this) g_registry = nullptr;
}

CVideoTextureRegistry* CVideoTextureRegistry::Instance() { return g_registry; }

VideoTextureRecord* CVideoTextureRegistry::Find(void* context) {
  std::lock_guard hold(m_lock);
  // An unknown context gets a null entry, so even a lookup changes the map and needs the lock.
  // Callers treat null as no record.
  return m_records[context];
}

void CVideoTextureRegistry::Enter(void* context, VideoTextureRecord* record) {
  std::lock_guard hold(m_lock);
  m_records[context] = record;
}

void CVideoTextureRegistry::Remove(void* context) {
  std::lock_guard hold(m_lock);
  m_records.erase(context);
}

CVideoTexture::~CVideoTexture() { Release(); }

bool CVideoTexture::SetUp(CGL* device, VideoTextureRecord* record) {
  device->Enable(GL_TEXTURE_2D, nullptr);
  device->GenTextures(1, &record->texture);
  device->BindTexture(GL_TEXTURE_2D, record->texture);
  device->TexParameteri(GL_TEXTURE_2D, kBoardTextureParameter, kBoardTextureValue);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClamp);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClamp);
  const GLint filter = record->linearFilter ? GL_LINEAR : GL_NEAREST;
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  record->transparencyEnable = true;
  device->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Checked before the video image is set up and again after it; an error at either point makes
  // Create delete the new texture.
  if (device->GetError() != 0) return false;
  device->VidTexImage2DVLM(0, record->width, record->height, record->width, record->height);
  return device->GetError() == 0;
}

bool CVideoTexture::Create(CGL* device) {
  CVideoTextureRegistry* registry = CVideoTextureRegistry::Instance();
  // Stands before the GL() calls because GL(1) stores the board as the thread's selection; each
  // return below puts the old one back.
  KeepSelection keep;
  if (!device) device = GL(-1);
  CGL* board = GL(1);
  if (!registry || !device || device != board) return false;
  void* context = device->GetCurrentContext();
  if (device->VideoIOIsHD()) return false;
  // Held from the lookup to Enter, so two threads creating on one context cannot both build a
  // record.
  std::lock_guard hold(registry->Lock());
  if (VideoTextureRecord* record = registry->Find(context)) {
    record->references.fetch_add(1);
    m_record = record;
    return true;
  }
  auto record = std::make_unique<VideoTextureRecord>();
  record->context = context;
  record->width = s_width.load();
  record->height = s_height.load();
  record->linearFilter = s_linearFilter.load();
  record->polygonSmooth = s_polygonSmooth.load();
  record->obelShapeEnable = s_obelShapeEnable.load();
  if (!SetUp(device, record.get())) {
    // The texture the failed set-up generated would otherwise stay on the board for good.
    if (record->texture) device->DeleteTextures(1, &record->texture);
    return false;
  }
  // The record is counted and entered only after set-up succeeded, so other handles never find a
  // half-built one.
  record->references.store(1);
  m_record = record.release();
  registry->Enter(context, m_record);
  return true;
}

// A handle gives up its own reference; only the last one deletes the shared record and its texture, so
// a handle can never delete the texture another handle still shows.
bool CVideoTexture::Destroy(CGL* device) {
  if (!device) device = GL(1);
  if (!m_record || !device) return false;
  CVideoTextureRegistry* registry = CVideoTextureRegistry::Instance();
  // The lock sits behind a pointer because it is optional: a handle that outlives the registry
  // still releases its record.
  std::unique_ptr<std::lock_guard<std::recursive_mutex>> hold;
  if (registry) hold = std::make_unique<std::lock_guard<std::recursive_mutex>>(registry->Lock());
  // Clearing the handle first makes a second Destroy answer false instead of giving up another
  // reference.
  VideoTextureRecord* record = std::exchange(m_record, nullptr);
  // fetch_sub gives the count before the drop: 2 means another handle still uses the record, 1
  // means this was the last.
  if (record->references.fetch_sub(1) > 1) return true;
  void* current = device->GetCurrentContext();
  const bool switched = record->context != current;
  bool ok = true;
  // Texture names belong to a context, so the record's own context must be current for the
  // deletion; the caller's is made current again afterwards.
  if (switched) ok = device->MakeCurrent(record->context, nullptr);
  if (ok && device->IsTexture(record->texture)) device->DeleteTextures(1, &record->texture);
  if (switched) device->MakeCurrent(current, nullptr);
  if (registry) registry->Remove(record->context);
  delete record;
  return ok;
}

bool CVideoTexture::Attach(CGL* device) {
  // Compares with the installed board instead of calling GL(1), which would change the thread's
  // selection.
  if (!device || device != kesto::render::InstalledDevices().board) return false;
  void* context = device->GetCurrentContext();
  if (!context) return false;
  // A handle already on this context's texture is done here, without taking the lock.
  if (m_record && m_record->context == context) return true;
  // Create overwrites m_record, so the old reference must be given up first.
  Release();
  return Create(device);
}

bool CVideoTexture::ReadPixels(CGL* device, std::vector<uint8_t>* pixels, int* width, int* height) const {
  if (!m_record || !device || !pixels || device->GetCurrentContext() != m_record->context) return false;
  const int w = m_record->width, h = m_record->height;
  if (w <= 0 || h <= 0) return false;
  // Widening to size_t before multiplying keeps the product out of int range; 512 x 512 needs
  // 1,048,576 bytes.
  pixels->resize(size_t(w) * size_t(h) * 4);
  // Errors left by earlier calls would otherwise count as this read's.
  for (int i = 0; i < 8 && device->GetError() != 0; ++i) {
  }
  device->BindTexture(GL_TEXTURE_2D, m_record->texture);
  device->VidTexGetPixelsVLM(0, 0, pixels->data());
  if (device->GetError() != 0) return false;
  // The sizes are written only after a good read, while the buffer may already have been resized
  // on failure.
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

void CVideoTexture::ApplyPolygonSmooth(CGL* device) {
  if (!device) return;
  if (PolygonSmooth())
    device->Enable(GL_POLYGON_SMOOTH, nullptr);
  else
    device->Disable(GL_POLYGON_SMOOTH, nullptr);
}

void CVideoTexture::Release() {
  if (!m_record) return;
  KeepSelection keep;
  Destroy(GL(1));
}

VideoTextureRecord* CVideoTexture::CurrentRecord() {
  CVideoTextureRegistry* registry = CVideoTextureRegistry::Instance();
  KeepSelection keep;
  CGL* board = GL(1);
  // Null without a registry or a board, which sends the getters below to their defaults.
  VideoTextureRecord* record = registry && board ? registry->Find(board->GetCurrentContext()) : nullptr;
  return record;
}

unsigned CVideoTexture::TexID() {
  VideoTextureRecord* r = CurrentRecord();
  // There is no default texture, so 0 stands for no record.
  return r ? r->texture : 0;
}
long CVideoTexture::RefCount() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->references.load() : 0;
}
int CVideoTexture::Width() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->width : s_width.load();
}
int CVideoTexture::Height() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->height : s_height.load();
}
bool CVideoTexture::LinearFilter() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->linearFilter : s_linearFilter.load();
}
bool CVideoTexture::PolygonSmooth() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->polygonSmooth : s_polygonSmooth.load();
}
bool CVideoTexture::ObelShapeEnable() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->obelShapeEnable : s_obelShapeEnable.load();
}
bool CVideoTexture::TransparencyEnable() {
  VideoTextureRecord* r = CurrentRecord();
  return r ? r->transparencyEnable : s_transparencyEnable.load();
}

unsigned long CVideoTexture::WithSource(unsigned long csr, int source) {
  // An out-of-range source returns the register as it was, so SelectSource sees no change and
  // writes nothing.
  if (source < 0 || source > 3) return csr;
  // Clears both source bits before setting the new ones: source 2 turns 0x1005 into 0x2005.
  return (csr & ~kCsrSourceMask) | (static_cast<unsigned long>(source) << kCsrSourceShift);
}

bool CVideoTexture::SelectSource(CGL* device) {
  unsigned long csr = 0;
  // The current value is read first because the bits outside the source field must be written back
  // as they were.
  if (!device || !device->VideoIOCSR(&csr)) return false;
  const unsigned long wanted = WithSource(csr, Source());
  // An unchanged register is not written again: the elements ask on every board frame.
  return wanted == csr || device->VideoIOCSR(wanted, vlmBitopSet);
}
