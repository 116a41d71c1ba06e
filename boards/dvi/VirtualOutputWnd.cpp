/*
 * Turns bottom-up BGRA frames into a top-down picture of the client size and hands it to a
 * presenter, which keeps it in memory or draws it in an X11 window. A shown frame is copied and
 * swapped in as the front buffer, then scaled and presented by the redraw. Repaint requests from
 * the presenter enter at that same redraw, so both paths give the same picture. A frame shown
 * before the window is created is kept and appears at a later redraw. The placement goes to the
 * registry when the user closes the window and when the object is destroyed.
 */
#include "boards/dvi/VirtualOutputWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boards/dvi/XcbOutputPresenter.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

// The key carries no channel number, so all output windows share one stored placement and the last
// one saved wins.
constexpr const char* kPlacementKey = "Software\\Velmar\\Kesto\\Preview Clone";
constexpr RECT kDefaultPlacement{100, 100, 320, 240};
constexpr int32_t kDefaultShowState = 1;

// The registry holds unsigned DWORDs; the cast back restores negative coordinates, so -1920 is
// stored as 4294965376 and read as -1920. A null key or a missing value gives the fallback.
int32_t ReadInt(HKEY key, const char* name, int32_t fallback) {
  DWORD value = 0;
  if (!key || RegGetDword(key, name, &value) != 0) return fallback;
  return int32_t(value);
}

}  // namespace

uint32_t OutputImage::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
  // Width, height and buffer are set separately, so the buffer may be shorter than the size
  // claims.
  if (at + 4 > bgra.size()) return 0;
  uint32_t pixel = 0;
  std::memcpy(&pixel, bgra.data() + at, 4);
  return pixel;
}

// ---- the memory presenter ----

bool CMemoryOutputPresenter::Open(const std::string& caption, const RECT& placement) {
  std::lock_guard guard(m_lock);
  m_caption = caption;
  m_placement = placement;
  return true;
}

SIZE CMemoryOutputPresenter::ClientSize() const {
  std::lock_guard guard(m_lock);
  return SIZE{m_placement.right - m_placement.left, m_placement.bottom - m_placement.top};
}

RECT CMemoryOutputPresenter::Placement() const {
  std::lock_guard guard(m_lock);
  return m_placement;
}

void CMemoryOutputPresenter::Move(const RECT& placement) {
  {
    std::lock_guard guard(m_lock);
    m_placement = placement;
  }
}

void CMemoryOutputPresenter::Present(const OutputImage& client) {
  std::lock_guard guard(m_lock);
  m_picture = client;
  m_presents.fetch_add(1);
}

void CMemoryOutputPresenter::SetHandlers(std::function<void()> repaint, std::function<void()> close) {
  std::lock_guard guard(m_lock);
  m_repaint = std::move(repaint);
  m_close = std::move(close);
}

OutputImage CMemoryOutputPresenter::LastPicture() const {
  std::lock_guard guard(m_lock);
  return m_picture;
}

std::string CMemoryOutputPresenter::Caption() const {
  std::lock_guard guard(m_lock);
  return m_caption;
}

void CMemoryOutputPresenter::Resize(int32_t width, int32_t height) {
  std::function<void()> repaint;
  {
    std::lock_guard guard(m_lock);
    m_placement.right = m_placement.left + width;
    m_placement.bottom = m_placement.top + height;
    // The handler is copied and called after the lock is released: it leads to Redraw, which asks
    // for ClientSize and presents, and both take this same non-recursive lock.
    repaint = m_repaint;
  }
  if (repaint) repaint();
}

void CMemoryOutputPresenter::Close() {
  std::function<void()> close;
  {
    std::lock_guard guard(m_lock);
    close = m_close;
  }
  // The handler runs while the window still counts as shown, so the placement it saves gets
  // ShowState 1.
  if (close) close();
  m_shown.store(false);
}

void CMemoryOutputPresenter::SetMonitors(std::vector<RECT> monitors) {
  std::lock_guard guard(m_lock);
  m_monitors = std::move(monitors);
}

std::vector<RECT> CMemoryOutputPresenter::Monitors() const {
  std::lock_guard guard(m_lock);
  if (m_monitors.empty()) return {Screen()};
  return m_monitors;
}

std::unique_ptr<IOutputPresenter> MakeDefaultOutputPresenter() {
  if (std::unique_ptr<IOutputPresenter> window = MakeXcbOutputPresenter(nullptr)) return window;
  return std::make_unique<CMemoryOutputPresenter>();
}

// ---- the window ----

CVirtualOutputWnd::CVirtualOutputWnd(int32_t channel, std::unique_ptr<IOutputPresenter> presenter)
    : m_channel(channel), m_presenter(presenter ? std::move(presenter) : std::make_unique<CMemoryOutputPresenter>()) {
  // Set before Open, because the X11 presenter starts its event thread there and may ask for a
  // repaint at once.
  m_presenter->SetHandlers([this] { Redraw(); }, [this] { OnClose(); });
}

CVirtualOutputWnd::~CVirtualOutputWnd() {
  SavePlacement();
  // The presenter is declared before the locks and buffers, so it is destroyed after them.
  // Dropping the handlers here keeps its event thread from calling into members that are already
  // gone.
  m_presenter->SetHandlers({}, {});
}

std::string CVirtualOutputWnd::GetCaption() const {
  if (m_channel < 0) return "Preview Clone Window";
  char caption[48];
  std::snprintf(caption, sizeof caption, "Frame Buffer %d", m_channel);
  return caption;
}

bool CVirtualOutputWnd::Create(const RECT& placement) {
  // A second call succeeds without applying its placement; Move changes an existing window.
  if (m_created.load()) return true;
  if (!m_presenter->Open(GetCaption(), placement)) return false;
  m_created.store(true);
  return true;
}

void CVirtualOutputWnd::Show() {
  if (m_created.load()) m_presenter->Show();
}

void CVirtualOutputWnd::Move(const RECT& placement) {
  if (!m_created.load()) return;
  m_presenter->Move(placement);
  // The memory presenter calls no repaint handler from Move, so the new size is drawn from here.
  Redraw();
}

bool CVirtualOutputWnd::ShowFrame(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return false;
  {
    std::lock_guard draw(m_drawLock);
    // Only the draw lock is held during the long copy. After the swap the back buffer owns the
    // previous frame's storage, which the next frame of that size reuses.
    m_back.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    std::lock_guard guard(m_frameLock);
    m_front.swap(m_back);
    m_frontWidth = width;
    m_frontHeight = height;
  }
  // Both locks must be released by now, since Redraw takes them again in the same order, draw lock
  // first.
  Redraw();
  return false;
}

void CVirtualOutputWnd::Redraw() {
  if (!m_created.load()) return;
  std::lock_guard draw(m_drawLock);
  const SIZE client = m_presenter->ClientSize();
  if (client.cx <= 0 || client.cy <= 0) return;
  OutputImage picture;
  {
    std::lock_guard guard(m_frameLock);
    if (m_front.empty()) return;
    const RECT target = TargetRect(client, m_frontWidth, m_frontHeight, HasOwner());
    picture = Compose(client, target, m_front.data(), m_frontWidth, m_frontHeight);
  }
  // The draw lock is still held, so pictures reach the presenter in the order they were composed,
  // but the frame lock is already free.
  m_presenter->Present(picture);
}

void CVirtualOutputWnd::OnClose() { SavePlacement(); }

void CVirtualOutputWnd::SavePlacement() {
  if (!m_created.load()) return;
  const RECT placement = m_presenter->Placement();
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPlacementKey, &key) != 0) return;
  RegSetDword(key, "Left", DWORD(placement.left));
  RegSetDword(key, "Top", DWORD(placement.top));
  RegSetDword(key, "Right", DWORD(placement.right));
  RegSetDword(key, "Bottom", DWORD(placement.bottom));
  RegSetDword(key, "ShowState", m_presenter->IsShown() ? 1 : 0);
  RegCloseKey(key);
}

RECT CVirtualOutputWnd::LoadPlacement(const RECT& screen, int32_t* showState) {
  return LoadPlacement(std::vector<RECT>{screen}, showState);
}

RECT CVirtualOutputWnd::LoadPlacement(const std::vector<RECT>& monitors, int32_t* showState) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPlacementKey, &key) != 0) key = nullptr;
  RECT placement{ReadInt(key, "Left", kDefaultPlacement.left), ReadInt(key, "Top", kDefaultPlacement.top),
                 ReadInt(key, "Right", kDefaultPlacement.right), ReadInt(key, "Bottom", kDefaultPlacement.bottom)};
  if (showState) *showState = ReadInt(key, "ShowState", kDefaultShowState);
  if (key) RegCloseKey(key);
  const auto touches = [&placement](const RECT& screen) {
    return placement.right > screen.left && placement.left < screen.right && placement.bottom > screen.top &&
           placement.top < screen.bottom;
  };
  // The comparisons are strict, so sharing an edge does not count as touching. With one monitor of
  // 0 to 1920, a stored Left 2000 and Right 2220 moves to 100 and 320, keeping the width of 220.
  // An empty monitor list also moves the placement.
  if (!std::any_of(monitors.begin(), monitors.end(), touches)) {
    const LONG width = placement.right - placement.left, height = placement.bottom - placement.top;
    placement = RECT{kDefaultPlacement.left, kDefaultPlacement.top, kDefaultPlacement.left + width,
                     kDefaultPlacement.top + height};
  }
  return placement;
}

// Fits the height first and shrinks to the width if that is too wide. A 1920 x 1080 frame in an
// 800 x 600 client scales to about 1067 x 600, is cut back to 800 x 450 and lands at top 75,
// bottom 525.
RECT CVirtualOutputWnd::TargetRect(SIZE client, int32_t width, int32_t height, bool letterbox) {
  if (!letterbox || width <= 0 || height <= 0) return RECT{0, 0, client.cx, client.cy};
  double scaledWidth = double(width) * (double(client.cy) / double(height));
  double scaledHeight = double(client.cy);
  if (scaledWidth > double(client.cx)) {
    scaledHeight = double(client.cy) * (double(client.cx) / scaledWidth);
    scaledWidth = double(client.cx);
  }
  const auto w = LONG(scaledWidth + 0.5), h = LONG(scaledHeight + 0.5);
  const LONG left = (client.cx - w) / 2, top = (client.cy - h) / 2;
  return RECT{left, top, left + w, top + h};
}

OutputImage CVirtualOutputWnd::Compose(SIZE client, const RECT& target, const uint8_t* bottomUp, int32_t width,
                                       int32_t height) {
  OutputImage picture;
  picture.width = std::max<LONG>(client.cx, 0);
  picture.height = std::max<LONG>(client.cy, 0);
  picture.bgra.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
  const LONG tw = target.right - target.left, th = target.bottom - target.top;
  if (tw <= 0 || th <= 0 || width <= 0 || height <= 0) return picture;
  // Clipping to the picture keeps writes inside the buffer when the target reaches past the client
  // area, while the source row is still measured from the target's own top.
  for (LONG y = std::max<LONG>(target.top, 0); y < std::min<LONG>(target.bottom, picture.height); ++y) {
    // The source's first row is the picture's bottom.
    const int32_t sy = height - 1 - int32_t(int64_t(y - target.top) * height / th);
    // With 1080 source rows and a target 450 high, the first target row reads source row 1079 and
    // the last reads row 2. The 64-bit product cannot overflow before the division.
    const uint8_t* row = bottomUp + size_t(sy) * size_t(width) * 4;
    uint8_t* out = picture.bgra.data() + size_t(y) * size_t(picture.width) * 4;
    for (LONG x = std::max<LONG>(target.left, 0); x < std::min<LONG>(target.right, picture.width); ++x) {
      const int32_t sx = int32_t(int64_t(x - target.left) * width / tw);
      std::memcpy(out + size_t(x) * 4, row + size_t(sx) * 4, 4);
    }
  }
  return picture;
}

}  // namespace kesto
