/*
 * Holds the rules behind several small dialogs as plain state, with no window code. A password
 * becomes a salted SHA-256 string in the registry; the password dialog checks typed text against
 * it, or stores a new one when the caller supplied no hash. The erase dialog keeps ticked boxes
 * beside one bit mask, and Initialise must fill the boxes before they are read. The tab control
 * lists its disabled tabs and may ask a callback before the selection leaves a tab.
 */
#include "app/ShellDialogs.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Profile.h"

namespace kesto {

namespace {

std::string HexOf(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

// Empty text is no error but gives an empty vector, so a caller that needs bytes must check for
// that.
std::optional<std::vector<uint8_t>> BytesOfHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(uint8_t(high * 16 + low));
  }
  return bytes;
}

// Salt goes in before the password; swapping them would stop stored hashes from matching. `digest`
// may be used only after true.
bool Sha256(const uint8_t* salt, size_t saltSize, std::string_view password, uint8_t (&digest)[32]) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return false;
  unsigned size = 0;
  const bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, salt, saltSize) == 1 &&
                  EVP_DigestUpdate(context, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest, &size) == 1 && size == 32;
  EVP_MD_CTX_free(context);
  return ok;
}

}  // namespace

// Gives 32 hex digits of salt, a colon and 64 of digest, 97 characters in all; empty when the
// digest failed.
std::string PasswordHashWithSalt(std::string_view password, const std::array<uint8_t, 16>& salt) {
  uint8_t digest[32];
  if (!Sha256(salt.data(), salt.size(), password, digest)) return {};
  return HexOf(salt.data(), salt.size()) + ":" + HexOf(digest, sizeof digest);
}

std::string MakePasswordHash(std::string_view password) {
  std::array<uint8_t, 16> salt{};
  size_t have = 0;
  while (have < salt.size()) {
    // getrandom may return fewer bytes than asked for, so the loop continues where the last call
    // stopped; an error ends it rather than leave part of the salt zero.
    const ssize_t got = getrandom(salt.data() + have, salt.size() - have, 0);
    if (got <= 0) return {};
    have += size_t(got);
  }
  return PasswordHashWithSalt(password, salt);
}

// The salt is read from the stored text, so any non-empty length works; the digest must decode to
// the 32 bytes that are compared.
bool PasswordMatchesHash(std::string_view storedHash, std::string_view typed) {
  const size_t colon = storedHash.find(':');
  if (colon == std::string_view::npos) return false;
  auto salt = BytesOfHex(storedHash.substr(0, colon));
  auto stored = BytesOfHex(storedHash.substr(colon + 1));
  if (!salt || salt->empty() || !stored || stored->size() != 32) return false;
  uint8_t digest[32];
  if (!Sha256(salt->data(), salt->size(), typed, digest)) return false;
  return CRYPTO_memcmp(digest, stored->data(), sizeof digest) == 0;
}

std::string ReadPasswordHash() { return GetProfileString(kPasswordSection, kPasswordValue, "", HKEY_LOCAL_MACHINE); }

bool StorePassword(std::string_view password) {
  std::string value;
  if (!password.empty()) {
    value = MakePasswordHash(password);
    // Without a salt nothing is stored rather than a weaker value.
    if (value.empty()) return false;
  }
  return WriteProfileString(kPasswordSection, kPasswordValue, value, HKEY_LOCAL_MACHINE);
}

void CComposePassDlg::OnOK(std::string_view typed) {
  // Clipping before both checking and storing makes a 30-character password count as its first 25
  // either way.
  const std::string text = Clip(typed);
  if (!storedHash.empty()) {
    matched = PasswordMatchesHash(storedHash, text);
    return;
  }
  // Registry failures here are not reported: the dialog closes either way.
  StorePassword(text);
}

// ---- erase ----

void CEraseSelectDlg::Initialise(bool boardChannel) {
  frameBuffersEnabled = boardChannel;
  // The fallback must come before the groups are derived, as they depend on the final scope.
  if (!textWindowCurrent && scope == kThisWindow) scope = kScene;
  textGroupEnabled = scope != kScene && scope != kFrameBuffers;
  sceneGroupEnabled = scope == kScene;
  SyncBoxes();
}

// Text and objects share a bit, as do the two backgrounds: eraseBits 20 (4 + 16) ticks four boxes.
void CEraseSelectDlg::SyncBoxes() {
  m_boxes[kTextBox] = m_boxes[kObjectsBox] = (eraseBits & kTextOrObjects) != 0;
  m_boxes[kTextBackgroundBox] = m_boxes[kSceneBackgroundBox] = (eraseBits & kBackground) != 0;
  m_boxes[kTemplatesBox] = (eraseBits & kTemplates) != 0;
  m_boxes[kTimersBox] = (eraseBits & kPersistentTimers) != 0;
}

bool CEraseSelectDlg::IsChecked(Box box) const { return m_boxes[box]; }

// The groups share bits but keep their own ticks, so the bits are rebuilt from the chosen group:
// objects and timers under the scene give 4 + 8 = 12.
void CEraseSelectDlg::OnScope(int newScope) {
  scope = newScope;
  if (newScope == kThisWindow || newScope == kAllWindows) {
    textGroupEnabled = true;
    sceneGroupEnabled = false;
    eraseBits = (m_boxes[kTextBox] ? kTextOrObjects : 0) | (m_boxes[kTextBackgroundBox] ? kBackground : 0) |
                (m_boxes[kTemplatesBox] ? kTemplates : 0);
  } else if (newScope == kScene) {
    textGroupEnabled = false;
    sceneGroupEnabled = true;
    eraseBits = (m_boxes[kObjectsBox] ? kTextOrObjects : 0) | (m_boxes[kTimersBox] ? kPersistentTimers : 0) |
                (m_boxes[kSceneBackgroundBox] ? kBackground : 0);
  }
}

void CEraseSelectDlg::OnBox(Box box, bool checked) {
  m_boxes[box] = checked;
  auto apply = [&](int bit) { eraseBits = checked ? (eraseBits | bit) : (eraseBits & ~bit); };
  switch (box) {
    case kTextBox:
      apply(kTextOrObjects);
      // Text and templates exclude each other: with bits 32, ticking text gives 36, then 4 once
      // the templates bit goes.
      if (checked) {
        eraseBits &= ~kTemplates;
        m_boxes[kTemplatesBox] = false;
      }
      return;
    case kTemplatesBox:
      apply(kTemplates);
      if (checked) {
        eraseBits &= ~kTextOrObjects;
        m_boxes[kTextBox] = false;
      }
      return;
    case kTextBackgroundBox:
    case kSceneBackgroundBox: apply(kBackground); return;
    case kObjectsBox: apply(kTextOrObjects); return;
    case kTimersBox: apply(kPersistentTimers); return;
  }
}

std::optional<POINT> CEraseSelectDlg::Placement(SIZE dialog, SIZE fullScreen) const {
  // A coordinate of 0, the default, counts as not set.
  if (!(x > 0 && x < fullScreen.cx && y > 0 && y < fullScreen.cy)) return std::nullopt;
  POINT at{x, y};
  // On a 1920-wide screen a 400-wide dialog at x 1700 would end at 2100, so it moves to 1520.
  if (at.x + dialog.cx > fullScreen.cx) at.x = fullScreen.cx - dialog.cx;
  if (at.y + dialog.cy > fullScreen.cy) at.y = fullScreen.cy - dialog.cy;
  return at;
}

// ---- input method ----

void FeedImeText(const std::u16string& text, const ImeCanvasFeed& canvas) {
  if (!canvas.character) return;
  // Read before mode 4 is set, or there would be nothing to restore.
  const int mode = canvas.translationMode ? canvas.translationMode() : 0;
  if (canvas.setTranslationMode) canvas.setTranslationMode(4);
  // The cut comes before line feeds are skipped, so they use up maxUnits too.
  for (char16_t unit : text.substr(0, canvas.maxUnits)) {
    if (unit == u'\n') continue;
    canvas.character(UINT(unit), unit == u'\r' ? -1 : 1, 0);
  }
  if (canvas.setTranslationMode) canvas.setTranslationMode(mode);
}

// ---- the play prompt ----

std::optional<POINT> PromptPlacement(RECT systemRect, SIZE screen) {
  const int x = GetProfileInt(kPromptSection, "X", systemRect.left);
  const int y = GetProfileInt(kPromptSection, "Y", systemRect.top);
  const bool onScreen = systemRect.left >= 0 && systemRect.right >= 0 && systemRect.right < screen.cx &&
                        systemRect.bottom < screen.cy;
  if (!onScreen) return std::nullopt;
  return POINT{x, y};
}

void SavePromptPosition(POINT topLeft) {
  WriteProfileInt(kPromptSection, "X", topLeft.x);
  WriteProfileInt(kPromptSection, "Y", topLeft.y);
}

// ---- string entry ----

std::string CStringEntryDlg::LengthPrompt() const {
  char text[96];
  std::snprintf(text, sizeof text, "Please enter no more than %d characters.", maxLength);
  return text;
}

bool CStringEntryDlg::Accepts(std::string_view typed) const {
  if (maxLength < 0) return true;
  // Characters, not bytes: UTF-8 continuation bytes do not count.
  const auto count = std::count_if(typed.begin(), typed.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; });
  // "é" is two bytes, C3 A9; A9 is a continuation byte, so the count is 1.
  return count <= maxLength;
}

// ---- stretch or centre ----

std::optional<WPARAM> CStretchCenterDialog::AnswerAt(POINT point, RECT stretchLabel, RECT centerLabel) {
  // Right and bottom edges lie outside, so touching labels share no point; if they overlap,
  // stretch wins.
  auto inside = [&](const RECT& r) {
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  };
  if (inside(stretchLabel)) return WPARAM(kStretch);
  if (inside(centerLabel)) return WPARAM(kCenter);
  return std::nullopt;
}

// ---- the swatch list ----

int CSwatchCbox::ComboFindItemData(int32_t data, bool select, int start) {
  if (start < 0) start = 0;
  for (int i = start; i < int(items.size()); ++i) {
    if (items[size_t(i)] != data) continue;
    if (select) selected = i;
    return i;
  }
  return -1;
}

// The last entry is the button whatever its data, even as the only entry. Entries from 18 on are
// drawn but have no flag in `solid`.
CSwatchCbox::Draw CSwatchCbox::DrawEntry(int index, bool hasPicture0, bool textureEmpty) {
  if (index < 0 || index >= int(items.size())) return Draw::Nothing;
  const int32_t data = items[size_t(index)];
  const bool inFlags = index < kSwatches;
  if (index == int(items.size()) - 1) {
    if (inFlags) solid[size_t(index)] = false;
    return Draw::Button;
  }
  if (index == 0) {
    // One draw without a picture sticks: the entry stays plain even if a picture appears later.
    if (entry0Plain || !hasPicture0) {
      entry0Plain = true;
      return Draw::Fill;
    }
    return Draw::Picture;
  }
  if (data == kTextured) {
    if (inFlags) solid[size_t(index)] = false;
    return textureEmpty ? Draw::Nothing : Draw::Texture;
  }
  if (data == kEmpty) return Draw::Nothing;
  if (inFlags) solid[size_t(index)] = true;
  return Draw::Fill;
}

// ---- the tab control ----

namespace shell {

bool CTabCtrlEx::IsTabEnabled(int index, int* position) const {
  if (index < 0 || index >= m_count) return false;
  auto it = std::find(m_disabled.begin(), m_disabled.end(), index);
  if (it == m_disabled.end()) return true;
  if (position) *position = int(it - m_disabled.begin());
  return false;
}

// Tries `from` itself last. Adding m_count keeps the index from going negative: with 4 tabs, from
// 0 and step -1, (-1 + 4) % 4 = 3.
int CTabCtrlEx::NextEnabled(int from, int step) const {
  for (int n = 1; n <= m_count; ++n) {
    const int index = ((from + step * n) % m_count + m_count) % m_count;
    if (IsTabEnabled(index)) return index;
  }
  return -1;
}

bool CTabCtrlEx::EnableTab(int index, bool enable) {
  if (index < 0 || index >= m_count) return false;
  int position = -1;
  const bool enabled = IsTabEnabled(index, &position);
  if (enabled == enable) return true;
  if (enable) {
    m_disabled.erase(m_disabled.begin() + position);
    return true;
  }
  if (index == m_selected) {
    const int next = NextEnabled(index, 1);
    // The tab is not in m_disabled yet, so a search that comes back to it means no other is
    // enabled, and it must stay enabled.
    if (next < 0 || next == index) return false;
    // A page that refuses to be left keeps the selection; the tab is disabled all the same.
    if (!askActivePage || askActivePage()) m_selected = next;
  }
  m_disabled.push_back(index);
  return true;
}

int CTabCtrlEx::SetCurSel(int index) {
  if (IsTabEnabled(index)) {
    m_selected = index;
    return index;
  }
  if (index < 0 || index >= m_count) return -1;
  const int distance = std::abs(index - m_selected);
  // Neighbours pass, and so do moves from or to tab 0. With 4 tabs, 0 selected and 3 disabled,
  // asking for 3 searches backwards and gives 2.
  if (distance != 1 && index != distance && m_selected != distance) return -1;
  const bool forward = index == m_selected + 1 || index < m_selected - 1;
  // The target itself is disabled: search from it in the direction of the move.
  const int found = NextEnabled(index, forward ? 1 : -1);
  if (found < 0) return -1;
  m_selected = found;
  return found;
}

void CTabCtrlEx::OnArrowKey(int direction) {
  if (m_count <= 0) return;
  const int next = NextEnabled(m_selected, direction < 0 ? -1 : 1);
  // Coming back to the selection means no other tab is enabled, so the page is not asked.
  if (next < 0 || next == m_selected) return;
  if (askActivePage && !askActivePage()) return;
  m_selected = next;
  if (selectionChanged) selectionChanged();
}

bool CTabCtrlEx::AllowClickSelection(int hit) {
  if (!IsTabEnabled(hit)) return false;
  return !askActivePage || askActivePage();
}

}  // namespace shell

}  // namespace kesto
