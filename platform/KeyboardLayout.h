#pragma once
// The characters of another keyboard layout, from the layout's xkb keymap: which character a key gives
// under a layout, the key named by the character it gives under the US-English layout.

#include <cstdint>
#include <string>

namespace kesto {

// The character (a Unicode code point) on the key that gives `character` under the US-English layout,
// at the same shift level, under `layout` (an xkb layout name: "ru", "de", "fr"); -1 when no key of the US
// layout gives it, the layout is unknown, or its key gives no character.
int32_t CharacterOnKey(const std::string& layout, int32_t character);

// The xkb layout name of a language (its two-letter code: "ru" gives "ru", "en" gives "us"); "us" for an
// empty code.
std::string LayoutForLanguage(const std::string& language);

}  // namespace kesto
