#pragma once
// Half-height fields. While one field of an interlaced frame is drawn, the surface the frame is
// drawn on holds only that field's lines, one under the other in its lower half: a row k of it is
// the frame's line 2k + line (counted from the bottom). The host device maps every viewport and
// scissor box given in the frame's terms onto those rows and answers queries in the frame's terms,
// so everything above it draws as onto the whole surface while the driver fills half the pixels.
//
// The viewport keeps its pixel centres on the field's own lines (a fractional offset of a quarter
// row), and each texture unit's level-of-detail bias takes back the doubled vertical rate, so a
// picture keeps the level it is sampled at on the whole surface.

#include <cstdint>

namespace kesto::render {

// Starts a field on the calling thread's current context and draw target; false (and nothing
// changed) where the driver cannot place a viewport between rows.
bool BeginHalfHeightField(int32_t line);
void EndHalfHeightField();

// The field's rows of the frame's lines [y, y + height): the first row and the count.
void FieldRows(int32_t line, int32_t y, int32_t height, int32_t& firstRow, int32_t& rows);

// The device's side: each returns false where the call is not on a field's target, and the caller
// passes it to the driver unchanged.
bool FieldViewport(int32_t x, int32_t y, int32_t width, int32_t height);
bool FieldScissor(int32_t x, int32_t y, int32_t width, int32_t height);
bool FieldGetIntegerv(uint32_t pname, int32_t* params);
// Whether a half-height field is drawn on the bound draw target, and which lines it holds.
bool FieldOnTarget(int32_t& line);

}  // namespace kesto::render
