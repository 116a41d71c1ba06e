/*
 * Finds the character another layout has on a key by way of the key's position: the character
 * becomes a keysym, the US keymap is searched for its keycode and shift level, and the other
 * keymap is read at that same place. Compiled keymaps are kept and reused between calls under one
 * lock. LayoutForLanguage turns a language code into a layout name and needs no lock.
 */
#include "platform/KeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <mutex>

namespace kesto {

namespace {

struct ContextFree {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;

// CharacterOnKey holds this throughout its keymap work, because KeymapFor changes its map without
// locking.
std::mutex g_lock;

xkb_context* Context() {
  // The flag keeps XKB_DEFAULT_* environment variables from filling in fields that KeymapFor
  // leaves null, such as the options.
  static std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  return context.get();
}

// The keymaps are compiled once per layout; a layout that does not compile is remembered as none.
xkb_keymap* KeymapFor(const std::string& layout) {
  static std::map<std::string, Keymap> keymaps;
  auto found = keymaps.find(layout);
  if (found != keymaps.end()) return found->second.get();
  xkb_keymap* keymap = nullptr;
  if (xkb_context* context = Context()) {
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  // The map keeps ownership and no entry is ever removed, so the pointer stays valid when further
  // layouts are added.
  return keymaps.emplace(layout, Keymap(keymap)).first->second.get();
}

// The key and shift level that give the keysym under the keymap's first layout.
bool FindKey(xkb_keymap* keymap, xkb_keysym_t wanted, xkb_keycode_t* key, xkb_level_index_t* level) {
  for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, k, 0);
    // Only the plain and the shifted level are searched, and the lowest matching keycode wins.
    for (xkb_level_index_t l = 0; l < levels && l < 2; ++l) {
      const xkb_keysym_t* syms = nullptr;
      const int count = xkb_keymap_key_get_syms_by_level(keymap, k, 0, l, &syms);
      for (int i = 0; i < count; ++i)
        if (syms[i] == wanted) {
          *key = k;
          *level = l;
          return true;
        }
    }
  }
  return false;
}

}  // namespace

int32_t CharacterOnKey(const std::string& layout, int32_t character) {
  if (character <= 0 || layout.empty()) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  xkb_keymap* us = KeymapFor("us");
  xkb_keymap* other = KeymapFor(layout);
  if (!us || !other) return -1;
  // With "de", 'Y' is found at the shifted level of the key where the German layout has 'Z', so 89
  // gives 90.
  const xkb_keysym_t wanted = xkb_utf32_to_keysym(uint32_t(character));
  xkb_keycode_t key = 0;
  xkb_level_index_t level = 0;
  if (wanted == XKB_KEY_NoSymbol || !FindKey(us, wanted, &key, &level)) return -1;
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(other, key, 0, level, &syms) < 1) return -1;
  const uint32_t result = xkb_keysym_to_utf32(syms[0]);
  return result ? int32_t(result) : -1;
}

std::string LayoutForLanguage(const std::string& language) {
  if (language.empty() || language == "en" || language == "C") return "us";
  // Languages whose layout name is not their code.
  static const std::map<std::string, std::string> names{{"ja", "jp"}, {"ko", "kr"}, {"zh", "cn"}, {"uk", "ua"},
                                                        {"da", "dk"}, {"sv", "se"}, {"cs", "cz"}, {"el", "gr"},
                                                        {"et", "ee"}, {"sl", "si"}, {"sr", "rs"}};
  auto found = names.find(language);
  // A code that is not listed passes through unchecked: "fr" gives "fr", and an unknown one only
  // fails once its keymap is compiled.
  return found != names.end() ? found->second : language;
}

}  // namespace kesto
