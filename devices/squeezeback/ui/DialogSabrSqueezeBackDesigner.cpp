/*
 * Holds working copies of both videos' rectangles, clips and switches for the start or the end of
 * the owner's current effect, and previews edits on the squeeze board as they are made. The
 * constructor fills the copies from the record; the setters change only the copies, then go
 * through SendPreview or SendSwitch, which format a command into m_command and send it. Nothing is
 * formatted or sent until OnInitDialog sets m_live. StoreValues writes the copies back to the
 * record, and SwitchTo relies on that before it loads the other end.
 */
#include "devices/squeezeback/ui/DialogSabrSqueezeBackDesigner.h"

#include <algorithm>
#include <cstdio>

#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"

namespace kesto {
namespace {

// Height, width, x, y words of video v at the start (w11-w18) or end (w1-w8).
int RectWord(bool end, int field, int v) { return (end ? 1 : 11) + field * 2 + v; }

}  // namespace

CDialogSabrSqueezeBackDesigner::CDialogSabrSqueezeBackDesigner(CDialogSabrSqueezeBack* owner, bool end)
    : m_owner(owner), m_end(end) {
  // The owner must not be null. A slot of -1, the owner's initial value for a tab, still lets the
  // values be edited, but SendPreview then sends nothing.
  m_slot = owner->TabSlot(owner->CurrentTab());
  // Taken once here; StoreValues does not write it back. While it is set, the size, position,
  // clip, anchor and paste edits of video B (v 1) are ignored.
  m_interpolate = owner->CurrentRecord().w[33] != 0;
  LoadFromRecord(end);
}

// Only the rectangle words depend on `end`: the width of B is w14 for the start (11 + 2 + 1) and
// w4 for the end (1 + 2 + 1). Clips, on flags, layering and the graphic switches are single words
// shared by both ends.
void CDialogSabrSqueezeBackDesigner::LoadFromRecord(bool end) {
  const SqueezeRecord& r = m_owner->CurrentRecord();
  for (int v = 0; v < 2; ++v) {
    Video& video = m_video[v];
    video.height = r.w[RectWord(end, 0, v)], video.width = r.w[RectWord(end, 1, v)];
    video.x = r.w[RectWord(end, 2, v)], video.y = r.w[RectWord(end, 3, v)];
    video.clipTop = r.w[25 + v], video.clipBottom = r.w[27 + v], video.clipLeft = r.w[29 + v], video.clipRight = r.w[31 + v];
    video.on = r.w[38 + v] != 0;
  }
  m_layering = r.w[35];
  m_background = r.w[36] != 0, m_graphicPlane = r.w[37] != 0, m_graphicOnTop = r.w[34] != 0;
}

void CDialogSabrSqueezeBackDesigner::OnInitDialog() {
  m_lines = SqueezeLines(m_owner->Zirn(), m_slot);
  // Has to come before the sends below, which do nothing while it is false.
  m_live = true;
  for (Video& video : m_video) {
    video.anchors = {true, false, false, false};
    video.lockAspect = true;
  }
  SendPreview(0);
  SendPreview(1);
  SendSwitch("\\SQ\\B\\%d\\%d\\\\", m_background, 0);
  m_carryX = m_carryY = 0.0f;
}

std::string CDialogSabrSqueezeBackDesigner::Caption() const {
  return m_end ? "Squeezeback Designer (END)" : "Squeezeback Designer (START)";
}

bool CDialogSabrSqueezeBackDesigner::CanPaste() const {
  return m_owner->DesignerClipboardCopied();
}

// Sends whatever command was formatted last. m_command is kept, so calling this again repeats it;
// false means there is no command, no slot or no panel.
bool CDialogSabrSqueezeBackDesigner::SendPreview() {
  if (m_command.empty() || m_slot < 0 || m_owner->Zirn() == nullptr) return false;
  return SendSqueezeCommand(m_owner->Zirn(), m_slot, m_command);
}

bool CDialogSabrSqueezeBackDesigner::SendPreview(int v) {
  if (!m_live) return false;
  const Video& video = m_video[v];
  char text[256];
  // The board numbers the videos from 1, so v 0 goes out as 1. The switches common to both videos
  // travel with every rectangle, and fifteen full-length ints still fit the buffer.
  std::snprintf(text, sizeof text, "\\SQ\\T\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\\\", v + 1,
                video.x, video.y, video.width, video.height, video.clipTop, video.clipBottom, video.clipLeft,
                video.clipRight, int(m_graphicPlane), int(m_background), int(video.on), int(m_graphicOnTop), m_layering,
                int(m_interpolate));
  m_command = text;
  return SendPreview();
}

// The format must take exactly two ints, so any further number, such as the video's, has to be
// written into the format itself.
void CDialogSabrSqueezeBackDesigner::SendSwitch(const char* format, int a, int b) {
  if (!m_live) return;
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  m_command = text;
  SendPreview();
}

void CDialogSabrSqueezeBackDesigner::StoreValues(bool end) {
  SqueezeRecord& r = m_owner->CurrentRecord();
  for (int v = 0; v < 2; ++v) {
    const Video& video = m_video[v];
    r.w[RectWord(end, 0, v)] = video.height, r.w[RectWord(end, 1, v)] = video.width;
    r.w[RectWord(end, 2, v)] = video.x, r.w[RectWord(end, 3, v)] = video.y;
    r.w[25 + v] = video.clipTop, r.w[27 + v] = video.clipBottom, r.w[29 + v] = video.clipLeft, r.w[31 + v] = video.clipRight;
    r.w[38 + v] = video.on;
  }
  r.w[35] = m_layering, r.w[36] = m_background, r.w[37] = m_graphicPlane, r.w[34] = m_graphicOnTop;
}

// The remainder of a truncated division is gathered until it makes a whole step, which then moves too.
int CDialogSabrSqueezeBackDesigner::Carry(float& accumulator, int delta, int divisor) {
  // With divisor 2 and two deltas of 3, the first call returns 1 and keeps 0.5; the second makes
  // that 1.0 and returns 2, so the total is 3 rather than the 2 that plain division gives.
  // Negative deltas work the same way, as both the division and the cast truncate toward zero.
  const int quotient = delta / divisor;
  accumulator += float(delta) / float(divisor) - float(quotient);
  const int whole = int(accumulator);
  accumulator -= float(whole);
  return quotient + whole;
}

// Moves the video after a resize so that its anchored point stays put, which is why callers save
// the old size first. With the right edge anchored, growing 10 wider moves x by -10. The lower
// anchors move y by half the height change and the centre by a quarter, the same scale as the /2
// and /4 in JustifyVideo.
void CDialogSabrSqueezeBackDesigner::ApplyAnchor(int v, int previousWidth, int previousHeight) {
  Video& video = m_video[v];
  const int dw = video.width - previousWidth, dh = video.height - previousHeight;
  const auto& a = video.anchors;
  if (a[kUL]) return;
  if (a[kUR]) {
    video.x -= dw;
  } else if (a[kLL]) {
    video.y -= Carry(m_carryY, dh, 2);
  } else if (a[kLR]) {
    video.x -= dw;
    video.y -= Carry(m_carryY, dh, 2);
  } else {
    // No anchor checked means the centre.
    video.x -= Carry(m_carryX, dw, 2);
    video.y -= Carry(m_carryY, dh, 4);
  }
}

void CDialogSabrSqueezeBackDesigner::SetWidth(int v, int width) {
  if (v == 1 && m_interpolate) return;
  Video& video = m_video[v];
  const int previousWidth = video.width, previousHeight = video.height;
  video.width = std::clamp(width, 1, kSqueezeWidth);
  // Integer scaling: the full width gives exactly m_lines, and other results are truncated. This
  // precedes ApplyAnchor so that the derived height change is compensated too.
  if (video.lockAspect) video.height = video.width * m_lines / kSqueezeWidth;
  ApplyAnchor(v, previousWidth, previousHeight);
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SetHeight(int v, int height) {
  if (v == 1 && m_interpolate) return;
  Video& video = m_video[v];
  const int previousWidth = video.width, previousHeight = video.height;
  video.height = std::clamp(height, 1, m_lines);
  if (video.lockAspect) video.width = video.height * kSqueezeWidth / m_lines;
  ApplyAnchor(v, previousWidth, previousHeight);
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SetX(int v, int x) {
  if (v == 1 && m_interpolate) return;
  m_video[v].x = std::clamp(x, -kSqueezeWidth, kSqueezeWidth);
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SetY(int v, int y) {
  if (v == 1 && m_interpolate) return;
  m_video[v].y = std::clamp(y, -m_lines, m_lines);
  SendPreview(v);
}

// The top and bottom clips follow the board's lines, the left and right its width.
void CDialogSabrSqueezeBackDesigner::SetClip(int v, int which, int value) {
  if (v == 1 && m_interpolate) return;
  Video& video = m_video[v];
  const int vertical = std::clamp(value, 0, ClipLineMax()), horizontal = std::clamp(value, 0, kSqueezeWidth - 1);
  switch (which) {
    case 0: video.clipTop = vertical; break;
    case 1: video.clipBottom = vertical; break;
    case 2: video.clipLeft = horizontal; break;
    // Any value other than 0, 1 or 2 sets the right clip.
    default: video.clipRight = horizontal; break;
  }
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SetAnchor(int v, Anchor anchor, bool checked) {
  if (v == 1 && m_interpolate) return;
  auto& anchors = m_video[v].anchors;
  // At most one anchor stays set. Unchecking leaves none, which ApplyAnchor treats as the centre.
  anchors.fill(false);
  anchors[anchor] = checked;
}

void CDialogSabrSqueezeBackDesigner::JustifyVideo(int v, Justify how) {
  Video& video = m_video[v];
  switch (how) {
    case kTop: video.y = -8 * video.clipTop; break;
    case kLeft: video.x = -8 * video.clipLeft; break;
    // A clip step counts as 8 across the width, so a right clip of 2 pushes the video 16 past the
    // edge and its visible part ends at the edge.
    case kRight: video.x = 8 * video.clipRight - video.width + kSqueezeWidth; break;
    case kCenter:
      // The mean of the kLeft and kRight positions, so unequal clips shift the video and its
      // visible part is centred.
      video.x = (8 * (video.clipRight - video.clipLeft) - video.width + kSqueezeWidth) / 2;
      video.y = (m_lines - 8 * video.clipTop - video.height) / 4;
      break;
    case kBottom: video.y = (m_lines - 8 * video.clipTop - video.height) / 2; break;
  }
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SetVideoOn(int v, bool on) {
  m_video[v].on = on;
  // The video's number is part of the format because SendSwitch fills in only two values.
  SendSwitch(v == 0 ? "\\SQ\\V\\1\\%d\\%d\\\\" : "\\SQ\\V\\2\\%d\\%d\\\\", on, m_layering);
}

void CDialogSabrSqueezeBackDesigner::SetLayering(int layering) {
  m_layering = layering != 0 ? 1 : 0;
  // Layering has no command of its own; it goes out with video A's on state, which is repeated
  // unchanged.
  SendSwitch("\\SQ\\V\\1\\%d\\%d\\\\", m_video[0].on, m_layering);
}

void CDialogSabrSqueezeBackDesigner::SetBackground(bool on) {
  m_background = on;
  SendSwitch("\\SQ\\B\\%d\\%d\\\\", on, 0);
}

void CDialogSabrSqueezeBackDesigner::SetGraphicPlane(bool on) {
  m_graphicPlane = on;
  // One command carries both graphic switches, on top first, so changing either resends the other.
  SendSwitch("\\SQ\\G\\%d\\%d\\\\", m_graphicOnTop, m_graphicPlane);
}

void CDialogSabrSqueezeBackDesigner::SetGraphicOnTop(bool on) {
  m_graphicOnTop = on;
  SendSwitch("\\SQ\\G\\%d\\%d\\\\", m_graphicOnTop, m_graphicPlane);
}

// The clipboard holds height, width, x, y, the four slider positions, lock aspect, on and the clips.
void CDialogSabrSqueezeBackDesigner::Copy(int v) {
  const Video& video = m_video[v];
  // The clipboard belongs to the owner, so a copy outlives this designer and can be pasted in a
  // later one.
  m_owner->DesignerClipboard() = {video.height,     video.width,    video.x,         video.y,
                                  video.height,     video.width,    video.x,         video.y,
                                  video.lockAspect, video.on,       video.clipBottom, video.clipLeft,
                                  video.clipRight,  video.clipTop};
  m_owner->DesignerClipboardCopied() = true;
}

void CDialogSabrSqueezeBackDesigner::Paste(int v) {
  if (!CanPaste() || (v == 1 && m_interpolate)) return;
  const std::array<int, 14>& c = m_owner->DesignerClipboard();
  Video& video = m_video[v];
  // Entries 4 to 7 repeat the first four and are not read. The copied x and y are taken as they
  // are, without ApplyAnchor.
  video.height = c[0], video.width = c[1], video.x = c[2], video.y = c[3];
  video.lockAspect = c[8] != 0, video.on = c[9] != 0;
  video.clipBottom = c[10], video.clipLeft = c[11], video.clipRight = c[12], video.clipTop = c[13];
  SendPreview(v);
}

void CDialogSabrSqueezeBackDesigner::SwitchTo(bool end) {
  if (end == m_end) return;
  // Must precede the load, which would otherwise overwrite the current edits. It also puts the
  // shared clips and switches into the record, so they carry over to the other end.
  StoreValues(m_end);
  SqueezeRecord& r = m_owner->CurrentRecord();
  uint16_t& set = end ? r.endSet : r.startSet;
  if (set != 0) {
    LoadFromRecord(end);
  } else {
    // An end that was never set starts as a copy of the rectangles on show: on the first switch
    // from start to end with endSet 0, w1-w8 receive the start's values and endSet becomes 1.
    // Later switches load what was stored.
    StoreValues(end);
    set = 1;
    LoadFromRecord(end);
  }
  m_end = end;
  SendPreview(0);
  SendPreview(1);
}

}  // namespace kesto
