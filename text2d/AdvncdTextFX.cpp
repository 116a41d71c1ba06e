/*
 * Turns a pair of text effect records, In and Out, into keyframes on the nodes of single
 * characters, and converts such records to and from a fixed byte layout stored in pairs in a file.
 * The applicator is fed characters in text order; ApplyToElement clears a node's tracks, keys the
 * In effect, then the Out effect, which starts from the frame the In effect left in m_nOutStart.
 * BeginPass frames a run: a measuring pass only works out frames, and the generating pass after it
 * writes the effect keys. Counters for index, row delay and group carry over between calls, so the
 * order of calls decides the timing.
 */
#include "text2d/AdvncdTextFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {

// ---- the record ----

namespace {

// Writes the least significant byte first by shifting, so the layout does not depend on the host's
// byte order: 258 becomes 2, 1, 0, 0.
void PutInt(TextEffectRecord::Bytes& b, size_t at, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(u >> (8 * k));
}

int32_t GetInt(const TextEffectRecord::Bytes& b, size_t at) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= uint32_t(b[at + k]) << (8 * k);
  return int32_t(u);
}

// The bits are copied into an integer with memcpy, since reading a double through an integer
// pointer would be undefined behaviour.
void PutDouble(TextEffectRecord::Bytes& b, size_t at, double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, 8);
  for (int k = 0; k < 8; ++k) b[at + k] = uint8_t(u >> (8 * k));
}

double GetDouble(const TextEffectRecord::Bytes& b, size_t at) {
  uint64_t u = 0;
  for (int k = 0; k < 8; ++k) u |= uint64_t(b[at + k]) << (8 * k);
  double v = 0;
  std::memcpy(&v, &u, 8);
  return v;
}

// The 32-bit fields from offset 52 to 116, in record order.
int32_t TextEffectRecord::* const kIntFields[] = {
    &TextEffectRecord::valid,        &TextEffectRecord::direction,      &TextEffectRecord::offset,
    &TextEffectRecord::blurWidth,    &TextEffectRecord::blurHeight,     &TextEffectRecord::fadeRate,
    &TextEffectRecord::kernRate,     &TextEffectRecord::anchor,         &TextEffectRecord::rotation,
    &TextEffectRecord::rotationAxis, &TextEffectRecord::characterDelay, &TextEffectRecord::rowDelay,
    &TextEffectRecord::duration,     &TextEffectRecord::applyTo,        &TextEffectRecord::use,
    &TextEffectRecord::scaling,      &TextEffectRecord::padding,
};
// The 17 fields of kIntFields take 52 + 17 * 4 = 120 bytes, ending just where scale begins. One
// more entry there would be overwritten by scale, so these offsets and the table must change
// together.
constexpr size_t kFirstInt = 52, kScaleAt = 120, kReservedAt = 128, kOffsetByRowAt = 144, kTailAt = 148;

}  // namespace

// The length search stops at kNameBytes - 1, so a name without a terminator is not read past its
// array.
std::string TextEffectRecord::GetName() const {
  return std::string(name.data(), strnlen(name.data(), kNameBytes - 1));
}

// Filling with zeros first clears what a longer earlier name left behind and keeps the last byte
// as terminator; longer text is cut.
void TextEffectRecord::SetName(const std::string& text) {
  name.fill('\0');
  std::memcpy(name.data(), text.data(), std::min(text.size(), kNameBytes - 1));
}

// Not full equality: name, delays, duration, applyTo, use and offsetByRow are left out, so two
// records that differ only in duration count as the same.
bool TextEffectRecord::IsSameEffect(const TextEffectRecord& o) const {
  return direction == o.direction && blurWidth == o.blurWidth && blurHeight == o.blurHeight &&
         fadeRate == o.fadeRate && kernRate == o.kernRate && anchor == o.anchor && rotation == o.rotation &&
         rotationAxis == o.rotationAxis && offset == o.offset && scale == o.scale && scaling == o.scaling &&
         valid == o.valid;
}

TextEffectRecord::Bytes TextEffectRecord::ToBytes() const {
  Bytes b{};
  std::memcpy(b.data(), name.data(), kNameBytes);
  b[kNameBytes - 1] = 0;
  size_t at = kFirstInt;
  for (auto field : kIntFields) {
    PutInt(b, at, this->*field);
    at += 4;
  }
  PutDouble(b, kScaleAt, scale);
  std::memcpy(b.data() + kReservedAt, reserved.data(), reserved.size());
  PutInt(b, kOffsetByRowAt, offsetByRow);
  PutInt(b, kTailAt, reservedTail);
  return b;
}

// Starts from the record's own bytes, so short input changes just the leading part. With 60 bytes,
// the name, valid (at 52) and direction (at 56) are replaced and offset onwards keeps its values.
// Bytes beyond kSize are ignored.
void TextEffectRecord::Overlay(const uint8_t* data, size_t count) {
  Bytes b = ToBytes();
  std::memcpy(b.data(), data, std::min(count, kSize));
  std::memcpy(name.data(), b.data(), kNameBytes);
  name[kNameBytes - 1] = '\0';  // a name that fills its field is cut, never left open
  size_t at = kFirstInt;
  for (auto field : kIntFields) {
    this->*field = GetInt(b, at);
    at += 4;
  }
  scale = GetDouble(b, kScaleAt);
  std::memcpy(reserved.data(), b.data() + kReservedAt, reserved.size());
  offsetByRow = GetInt(b, kOffsetByRowAt);
  reservedTail = GetInt(b, kTailAt);
}

TextEffectRecord TextEffectRecord::FromBytes(const uint8_t* data, size_t count) {
  TextEffectRecord r;
  r.Overlay(data, count);
  return r;
}

// ---- the ".tfx" file ----

namespace TextEffectFile {

// The record size is stored ahead of the two records so that Read can cope with records shorter or
// longer than its own.
void Write(Archive& ar, const TextEffectRecord& in, const TextEffectRecord& out) {
  ar << LONG(kVersion) << LONG(TextEffectRecord::kSize);
  const auto a = in.ToBytes(), b = out.ToBytes();
  ar.Write(a.data(), a.size());
  ar.Write(b.data(), b.size());
}

void Read(Archive& ar, TextEffectRecord& in, TextEffectRecord& out) {
  auto fail = [](const char* what) { throw ArchiveException(ArchiveException::badSchema, what); };
  if (ar.Remaining() < 8) fail("text effect file: no header");
  LONG version = 0, size = 0;
  ar >> version >> size;
  if (version > kVersion) fail("text effect file: newer version");
  if (size < 0) fail("text effect file: bad record size");
  // Checked in 64 bits, so doubling a large size cannot wrap, and before skip is allocated, so the
  // buffer is bounded by what the archive still holds.
  if (ar.Remaining() < 2 * uint64_t(size)) fail("text effect file: short file");
  const size_t taken = std::min<size_t>(size_t(size), TextEffectRecord::kSize);
  // With a stored size 8 above kSize, kSize bytes are taken and 8 skipped after each record;
  // without the skip, Out would be read from the tail of In.
  std::vector<uint8_t> skip(size_t(size) - taken);
  for (TextEffectRecord* r : {&in, &out}) {
    TextEffectRecord::Bytes bytes{};
    ar.Read(bytes.data(), taken);
    // A shorter record leaves the rest at the defaults rather than at what the record held before.
    *r = TextEffectRecord::FromBytes(bytes.data(), taken);
    if (!skip.empty()) ar.Read(skip.data(), skip.size());
  }
}

namespace {
// Guards g_lastFolder, which is shared by all callers in the process; Folder returns a copy made
// under the lock.
std::mutex g_folderLock;
std::string g_lastFolder;
}  // namespace

std::string Folder(const std::string& effectsFolder) {
  std::lock_guard lock(g_folderLock);
  return g_lastFolder.empty() ? effectsFolder : g_lastFolder;
}

// A path without a separator leaves the remembered folder as it was. "a/b.tfx" stores "a", without
// the slash.
void RememberFolder(const std::string& filePath) {
  const size_t slash = filePath.find_last_of("/\\");
  if (slash == std::string::npos) return;
  std::lock_guard lock(g_folderLock);
  g_lastFolder = filePath.substr(0, slash);
}

void ForgetFolder() {
  std::lock_guard lock(g_folderLock);
  g_lastFolder.clear();
}

}  // namespace TextEffectFile

// ---- the applicator ----

CAdvncdTextFX::CAdvncdTextFX(TextEffectRecord* in, TextEffectRecord* out) : m_pIn(in), m_pOut(out) { Reset(false); }

// With unchanged pointers the running counters are kept. A change of valid inside the same record
// is therefore not noticed here, but at the next Reset.
bool CAdvncdTextFX::SetEffects(TextEffectRecord* in, TextEffectRecord* out) {
  if (in == m_pIn && out == m_pOut) return false;
  m_pIn = in;
  m_pOut = out;
  Reset(false);
  return true;
}

// Caches which effects are active. The first group starts with row delays at zero; in a later
// group m_bContinuing is set and the accumulated delays carry on.
void CAdvncdTextFX::Reset(bool newGroup) {
  m_bInActive = m_pIn && m_pIn->IsValid();
  m_bOutActive = m_pOut && m_pOut->IsValid();
  m_nIndex = m_nRowCount = m_nAnchor = 0;
  if (newGroup) ++m_nGroup;
  if (m_bInActive) {
    m_bContinuing = m_nGroup != 0;
    if (!m_bContinuing) {
      m_nInRowDelay = 0;
      if (!m_bKeepOutStart) m_nOutStart = 0;
    }
  }
  if (m_bOutActive) {
    m_bContinuing = m_nGroup != 0;
    if (!m_bContinuing) m_nOutRowDelay = 0;
  }
}

void CAdvncdTextFX::BeginPass(bool measuring) {
  // The Out start a measuring pass found holds for every character of the generating pass.
  if (m_bMeasuring && !measuring) m_bKeepOutStart = true;
  if (measuring) m_bKeepOutStart = false;
  m_bMeasuring = measuring;
  // Must come before Reset, which would otherwise see a continuing group and keep the row delays
  // of the previous pass.
  m_nGroup = 0;
  Reset(false);
}

// When both active effects have a blur, the In size wins, as it is looked at first.
bool CAdvncdTextFX::GetBlurSize(int32_t& width, int32_t& height) const {
  for (const TextEffectRecord* r : {m_bInActive ? m_pIn : nullptr, m_bOutActive ? m_pOut : nullptr}) {
    if (!r || !r->HasBlur()) continue;
    width = r->blurWidth;
    height = r->blurHeight;
    return true;
  }
  width = height = 0;
  return false;
}

bool CAdvncdTextFX::HasRowScope() const {
  return (m_bInActive && m_pIn->applyTo == TextEffectRecord::kCurrentRow) ||
         (m_bOutActive && m_pOut->applyTo == TextEffectRecord::kCurrentRow);
}

bool CAdvncdTextFX::HasTemplateScope() const {
  return (m_bInActive && m_pIn->applyTo == TextEffectRecord::kCurrentTemplate) ||
         (m_bOutActive && m_pOut->applyTo == TextEffectRecord::kCurrentTemplate);
}

void CAdvncdTextFX::Key(CNode* node, int32_t param, int32_t frame, double value) {
  node->SetKey(param, frame, value, ModeDefault, true);
}

// Old keys are removed so they cannot mix with the new effect. Position and scale get resting keys
// at the start; rotation and transparency are left without any.
void CAdvncdTextFX::ClearTracks(CNode* node, int32_t start) {
  for (int32_t p : {XPosition, YPosition, XRotation, YRotation, ZRotation, XScale, YScale, Transparency})
    node->DeleteTrack(p);
  Key(node, XPosition, start, 0.0);
  Key(node, YPosition, start, 0.0);
  Key(node, XScale, start, 1.0);
  Key(node, YScale, start, 1.0);
}

// Call once per character in text order, with firstOfLaterRow set on the first character of each
// row after the first. Returns false and leaves the nodes untouched when neither effect is active.
bool CAdvncdTextFX::ApplyToElement(CNode* node, CNode* blurNode, bool firstOfLaterRow) {
  if (!node || (!m_bInActive && !m_bOutActive)) return false;
  m_nFirst = node->GetInFrame();
  m_nLast = node->GetOutFrame();
  ClearTracks(node, m_nFirst);
  if (blurNode) ClearTracks(blurNode, m_nFirst);
  // Restarting the index makes the run below begin again at the first frame. In a continuing group
  // the index and run go on across rows instead.
  if (firstOfLaterRow && !m_bContinuing) {
    m_nIndex = 0;
    ++m_nGroup;
  }
  const bool blurPass = blurNode && !m_bMeasuring;

  if (m_bInActive) {
    if (m_nIndex == 0) m_nInRun = m_nFirst;
    if (firstOfLaterRow) {
      // The delay accumulates. With first frame 0, rowDelay 10 and characterDelay 2, row one
      // starts at 0, 2, 4, row two at 10, 12 and row three at 20, 22.
      m_nInRowDelay += m_pIn->rowDelay;
      m_nInRun += m_nInRowDelay;
    }
    ApplyIn(node);
    if (blurPass && m_pIn->HasBlur()) {
      // The sharp character fades in while its blurred copy fades out.
      KeyAtStart(node, Transparency, 100.0);
      Key(node, Transparency, m_nInEnd, 0.0);
      ApplyIn(blurNode);
      KeyAtStart(blurNode, Transparency, 0.0);
      Key(blurNode, Transparency, m_nInEnd, 100.0);
    } else if (blurPass) {
      // Without an In blur the blurred copy is kept fully transparent, so only the sharp character
      // shows.
      Key(blurNode, Transparency, m_nFirst, 100.0);
    }
    m_nInRun += m_pIn->characterDelay;
  }

  if (m_bOutActive) {
    if (m_nIndex == 0) m_nOutRun = m_nOutStart;
    if (firstOfLaterRow) {
      m_nOutRowDelay += m_pOut->rowDelay;
      m_nOutRun += m_nOutRowDelay;
    }
    // Runs before the blur keys below because it sets m_nOutEnd and may move m_nOutStart.
    ApplyOut(node);
    if (blurPass && m_pOut->HasBlur()) {
      Key(node, Transparency, m_nOutStart, 0.0);
      Key(node, Transparency, m_nOutEnd, 100.0);
      ApplyOut(blurNode);
      Key(blurNode, Transparency, m_nOutStart, 100.0);
      Key(blurNode, Transparency, m_nOutEnd, 0.0);
    } else if (blurPass) {
      Key(blurNode, Transparency, m_nOutStart, 100.0);
    }
    m_nOutRun += m_pOut->characterDelay;
  }
  ++m_nIndex;
  return true;
}

// Keeps the rows below an empty one on their beat: with rowDelay 10 and row two empty, row three
// still starts at 20.
void CAdvncdTextFX::SkipEmptyRow() {
  if (m_bInActive) {
    m_nInRowDelay += m_pIn->rowDelay;
    m_nInRun += m_nInRowDelay;
  }
  if (m_bOutActive) {
    m_nOutRowDelay += m_pOut->rowDelay;
    m_nOutRun += m_nOutRowDelay;
  }
}

// Picks the character that kerning leaves in place: in a row of 5, index 0, 2 or 4 for left,
// centre or right. Reset zeroes m_nRowCount, and until it is set again the anchor stays as it was.
void CAdvncdTextFX::ChooseAnchor(const TextEffectRecord& r) {
  if (m_nRowCount <= 0 || r.kernRate == 0) return;
  switch (r.anchor) {
  case TextEffectRecord::kAnchorLeft: m_nAnchor = 0; break;
  case TextEffectRecord::kAnchorRight: m_nAnchor = m_nRowCount - 1; break;
  case TextEffectRecord::kAnchorCentre: m_nAnchor = m_nRowCount / 2; break;
  default: break;
  }
}

// Holds the value from the first frame until a delayed character's turn; otherwise the resting key
// from ClearTracks would stand at the first frame.
void CAdvncdTextFX::KeyAtStart(CNode* node, int32_t param, double value) {
  if (m_nFirst != m_nInRun) Key(node, param, m_nFirst, value);
  Key(node, param, m_nInRun, value);
}

namespace {

int32_t RotationParam(int32_t axis) {
  if (axis == 0) return XRotation;
  if (axis == 1) return YRotation;
  return ZRotation;
}

// Modes 1 and 2 scale vertically, 3 and 4 horizontally, 5 and 6 both ways. Odd modes end at the
// record's scale, even ones at 1.
bool ScalesVertically(int32_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }
bool ScalesHorizontally(int32_t mode) { return mode >= 3 && mode <= 6; }
bool ScalesTo(int32_t mode) { return mode % 2 == 1; }

enum Axis { kNone, kHorizontal, kVertical };

}  // namespace

void CAdvncdTextFX::ApplyIn(CNode* node) {
  const TextEffectRecord& r = *m_pIn;
  ChooseAnchor(r);
  const bool byRow = r.offsetByRow || m_bContinuing;
  // Counted from m_nFirst, not from the character's own start, so characters of a row finish
  // together. With duration 30 from frame 0, one that starts at 4 has 26 frames left.
  m_nInEnd = m_nFirst + r.duration + (byRow ? m_nInRowDelay : 0);
  // While measuring, the latest In end since index 0 is kept; without a measured start, each
  // character's Out begins at its own In end.
  if (!m_bKeepOutStart) m_nOutStart = (m_bMeasuring && m_nIndex > 0) ? std::max(m_nOutStart, m_nInEnd) : m_nInEnd;
  if (m_bMeasuring) return;

  int s = 0;
  Axis axis = kNone;
  switch (r.direction) {
  case 1: s = -1; axis = kHorizontal; break;
  case 2: s = +1; axis = kHorizontal; break;
  case 3: s = +1; axis = kVertical; break;
  case 4: s = -1; axis = kVertical; break;
  default: axis = r.kernRate != 0 ? kHorizontal : kNone; break;
  }
  // Offsets and kerning are in tenths: offset 50 with direction 1 gives -5.0, from which the
  // character moves to 0 at m_nInEnd.
  const double d = r.offset * 0.1 * s;
  double k = r.kernRate * 0.1;
  const int32_t spread = m_nIndex - m_nAnchor;
  if (axis != kNone) {
    Key(node, XPosition, m_nInEnd, 0.0);
    Key(node, YPosition, m_nInEnd, 0.0);
    if (axis == kHorizontal) {
      // Here the sign of kernRate is dropped and the spread follows the direction. With direction
      // 1, left anchor, offset 50 and kernRate 10 or -10, index 3 starts at -1 * 3 - 5 = -8.
      if ((s == 1 && r.anchor == TextEffectRecord::kAnchorRight) || (s == -1 && r.anchor == TextEffectRecord::kAnchorLeft))
        k = s * std::abs(k);
      KeyAtStart(node, XPosition, k * spread + d);
    } else {
      if (r.kernRate != 0) KeyAtStart(node, XPosition, k * spread);
      KeyAtStart(node, YPosition, d);
    }
  }
  if (r.fadeRate != 0) {
    KeyAtStart(node, Transparency, 100.0);
    // fadeRate is a percentage of the duration: 50 with duration 30 and a start at 4 in the first
    // row ends the fade at 19.
    Key(node, Transparency, m_nInRun + int32_t(r.fadeRate * 0.01 * r.duration) + m_nInRowDelay, 0.0);
  }
  if (r.rotation != 0) {
    const int32_t p = RotationParam(r.rotationAxis);
    KeyAtStart(node, p, double(r.rotation));
    Key(node, p, m_nInEnd, 0.0);
  }
  if (r.scaling != 0) {
    const double from = ScalesTo(r.scaling) ? 1.0 : r.scale, to = ScalesTo(r.scaling) ? r.scale : 1.0;
    for (int32_t p : {YScale, XScale}) {
      if (p == YScale ? !ScalesVertically(r.scaling) : !ScalesHorizontally(r.scaling)) continue;
      KeyAtStart(node, p, from);
      Key(node, p, m_nInEnd, to);
    }
  }
}

// Pins the value the node has at m_nOutStart and repeats it at m_nOutRun, so the character waits
// for its turn before leaving. When no value can be obtained, nothing is keyed.
void CAdvncdTextFX::HoldAtOutStart(CNode* node, int32_t param) {
  double value = 0;
  if (!node->GetKeyAt(param, m_nOutStart, &value, nullptr)) {
    if (!node->GetParamValue(param, &value, m_nOutStart, 0)) return;
    Key(node, param, m_nOutStart, value);
  }
  if (m_nOutRun != m_nOutStart) Key(node, param, m_nOutRun, value);
}

void CAdvncdTextFX::ApplyOut(CNode* node) {
  const TextEffectRecord& r = *m_pOut;
  ChooseAnchor(r);
  const bool byRow = r.offsetByRow || m_bContinuing;
  m_nOutEnd = m_nOutStart + r.duration + (byRow ? m_nOutRowDelay : 0);
  if (m_bMeasuring) return;
  if (m_nOutEnd < m_nLast) {
    // An Out effect ends with the character.
    m_nOutEnd = m_nLast;
    // With duration 30 and a last frame of 100, an Out effect that would run from 30 to 60 runs
    // from 70 to 100 instead.
    m_nOutStart = m_nOutRun = m_nLast - r.duration;
  }
  const int32_t end = m_nOutEnd;

  int s = 0;
  Axis axis = kNone;
  // The signs are the reverse of those in ApplyIn, so a character that came in from negative X
  // with direction 1 leaves towards positive X, still moving the same way.
  switch (r.direction) {
  case 1: s = +1; axis = kHorizontal; break;
  case 2: s = -1; axis = kHorizontal; break;
  case 3: s = -1; axis = kVertical; break;
  case 4: s = +1; axis = kVertical; break;
  default: axis = r.kernRate != 0 ? kHorizontal : kNone; break;
  }
  const double d = r.offset * 0.1 * s;
  if (axis != kNone) {
    Key(node, XPosition, end, 0.0);
    Key(node, YPosition, end, 0.0);
    if (axis == kHorizontal || r.kernRate != 0) {
      // The held value is read before the exit position is keyed at the end, which could otherwise
      // alter what is read at m_nOutStart.
      HoldAtOutStart(node, XPosition);
      Key(node, XPosition, end, (axis == kHorizontal ? d : 0.0) + (m_nIndex - m_nAnchor) * r.kernRate * 0.1);
    }
    if (axis == kVertical) {
      HoldAtOutStart(node, YPosition);
      Key(node, YPosition, end, d);
    }
  }
  if (r.fadeRate != 0) {
    Key(node, Transparency, m_nOutStart, 0.0);
    Key(node, Transparency, m_nOutRun, 0.0);
    int32_t gone = m_nOutRun + int32_t(r.fadeRate * 0.01 * r.duration) + m_nOutRowDelay;
    // Keeps the fade inside the effect: from 70 to 100 with duration 30, a rate of 50 ends at 85,
    // while 150 would give 115 and is cut to 100.
    if (gone <= m_nOutStart || gone > end) gone = end;
    Key(node, Transparency, gone, 100.0);
  }
  if (r.rotation != 0) {
    const int32_t p = RotationParam(r.rotationAxis);
    HoldAtOutStart(node, p);
    Key(node, p, end, double(r.rotation));
  }
  if (r.scaling != 0) {
    const double to = ScalesTo(r.scaling) ? r.scale : 1.0;
    for (int32_t p : {YScale, XScale}) {
      if (p == YScale ? !ScalesVertically(r.scaling) : !ScalesHorizontally(r.scaling)) continue;
      HoldAtOutStart(node, p);
      Key(node, p, end, to);
    }
  }
}

// ---- files ----

bool CAdvncdTextFX::SerializeFile(const std::string& path, bool loading) {
  if (!m_pIn || !m_pOut || path.empty()) return false;
  try {
    // Declared before the archive, so the stream outlives the archive that uses it.
    FileStream file(path, loading ? FileStream::read : FileStream::write);
    Archive ar(file, loading ? Archive::load : Archive::store);
    if (loading) {
      // Loads straight into the caller's records; the cached active flags follow only at the next
      // Reset.
      TextEffectFile::Read(ar, *m_pIn, *m_pOut);
    } else {
      TextEffectFile::Write(ar, *m_pIn, *m_pOut);
      // Flushed inside the try, so an ArchiveException raised here is reported and the folder is
      // not remembered.
      ar.Flush();
    }
  } catch (const ArchiveException& e) {
    AskUser(e.what(), "Kesto", MB_OK | MB_ICONERROR);
    return false;
  }
  TextEffectFile::RememberFolder(path);
  return true;
}

}  // namespace kesto
