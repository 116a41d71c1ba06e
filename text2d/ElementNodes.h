#pragma once
// Element nodes of text windows and the text-effect map. A window that animates its characters gives
// every glyph, image and template-field glyph a scene node of its own (carrying a C2DCharPrimitive), and
// a glyph with a blurred copy a second node named "<glyph>.blur". Advanced text effects are assigned to
// a row, a template field or the whole window under one key of the window's effect map.
//
// The operations themselves are members of CWindow2D (Window2DNodes.cpp); this header names the keys
// and gives the window record its entry points.

#include <cstdint>

namespace kesto {

class Archive;
class CNode;
class CWindow2D;

// Keys of the effect map: a row number, a template field, or the whole window.
namespace EffectKey {
constexpr uint32_t kFieldBase = 0xF0000000u;
constexpr uint32_t kWholeWindow = 0xFFFFFFFFu;
constexpr uint32_t Row(int row) { return uint32_t(row); }
constexpr uint32_t Field(int number) { return kFieldBase + uint32_t(number); }  // modulo 2^32
constexpr bool IsWholeWindow(uint32_t key) { return key == kWholeWindow; }
constexpr bool IsField(uint32_t key) { return key >= kFieldBase && key != kWholeWindow; }
constexpr bool IsRow(uint32_t key) { return key < kFieldBase; }
constexpr int FieldNumber(uint32_t key) { return int(key - kFieldBase); }
}  // namespace EffectKey

// What the element nodes ask of the document around the window: its frame range (two frames, -1 when
// unset). Without a host both are unset.
class IElementNodeHost {
public:
  virtual ~IElementNodeHost() = default;
  virtual void GetFrameRange(const CWindow2D& /*window*/, int32_t& a, int32_t& b) const { a = b = -1; }
  // A template field's own node gives way to its glyphs' nodes: with a canvas view the canvas takes it
  // out of the scene (true) and the field keeps no node; otherwise the node stays, inactive.
  virtual bool TakeRegionNodeOut(CWindow2D& /*window*/, CNode& /*node*/) { return false; }
};
void SetElementNodeHost(IElementNodeHost* host);
IElementNodeHost& ElementNodeHost();

// The element-node block of the text window record: per element a node-present flag and the node's
// record; from record version 14 also the blur copies' nodes and the nodes of the template fields'
// glyphs. Reading errors delete the nodes not yet read and pass the error on.
void SerializeElementNodes(CWindow2D& window, Archive& ar, int32_t recordVersion);

// Drops the effect entries whose row or template field no longer exists; the whole-window entry stays.
// The record runs it before writing the effect count and after reading a record of version 14 on.
void PruneTextEffects(CWindow2D& window);

}  // namespace kesto
