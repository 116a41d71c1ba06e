#pragma once
// The base of the image effects a 2D image element carries: the effect's timing parameters, its record,
// its keys on the element's node, and the grid mesh every effect bends, moves and fades to draw the
// element's picture at the effect's percentage (0: the picture as it is, 100: fully transformed).

#include <cstdint>
#include <vector>

#include "elements/2DObjectEffect.h"

class CGL;

namespace kesto {

// The timing of an image effect, in scene frames.
struct CEffectParams {
  int32_t startFrame = 0;
  int32_t endFrame = 30;
  bool enabled = true;
  bool fade = false;
  int32_t easeKind = 0;
  int32_t easeLength = 0;

  void Serialize(Archive& ar);
};

// One corner of a grid cell: its place in the element's plane (centred, in display units), its texture
// coordinates and its opacity (0 to 1).
struct EffectVertex {
  float x = 0, y = 0, z = 0;
  float s = 0, t = 0;
  float alpha = 1;
};

// The picture cut into columns x rows cells, each with four corners of its own so that cells can part.
struct EffectGrid {
  int32_t columns = 1;
  int32_t rows = 1;
  double width = 1, height = 1;
  std::vector<EffectVertex> corners;  // four per cell, cell (c, r) at 4 * (r * columns + c)

  void Build(int32_t columns, int32_t rows, double width, double height, double extentS, double extentT,
             bool flipped);
  EffectVertex* Cell(int32_t column, int32_t row) { return &corners[size_t(4 * (row * columns + column))]; }
  // The centre of a cell as built.
  void CellCentre(int32_t column, int32_t row, float* x, float* y) const;
  // Moves, turns (degrees about the axis through its centre) and fades a whole cell.
  void MoveCell(int32_t column, int32_t row, float dx, float dy, float dz, float alpha);
  void TurnCell(int32_t column, int32_t row, float degrees, bool aboutX);
};

class CImageEffect : public C2DObjectEffect {
public:
  CImageEffect(int32_t typeId, C2DObjectPrimitive* element);
  ~CImageEffect() override;

  int32_t GetTypeId() const override { return m_typeId; }
  // The record: version 2, the type's settings, then the parameters.
  void Serialize(Archive& ar) override;
  void UpdateFrame(const FrameValues* values, bool rebuild) override;
  bool Draw(const FrameValues* values, int32_t frame, int32_t field) override;
  // For a captured-frame image drawn on the board device: puts the channel's viewport back.
  bool EndDraw(int32_t flag) override;
  void Invalidate() override;
  bool MustRebuild() override;
  C2DObjectPrimitive* Attach(C2DObjectPrimitive* element) override;
  bool AreParamsEnabled() const override { return m_params.enabled; }
  void SetStartFrame(int32_t frame) override { m_params.startFrame = frame; }
  void SetEndFrame(int32_t frame) override { m_params.endFrame = frame; }
  bool SetNodeKeys(INodeDocument* document, int32_t flag) override;
  bool HasKeys() const override;
  int32_t GetFirstFrame() const override { return m_params.startFrame; }
  int32_t GetLastFrame() const override { return m_params.endFrame; }

  CEffectParams& Params() { return m_params; }
  // The settings the effect's dialog edits, in their stored order.
  virtual std::vector<double*> Settings() { return {}; }
  // The percentage the last frame update gave (0 to 100).
  double Percent() const { return m_percent; }

protected:
  // The grid's size for the effect.
  virtual void GridSize(int32_t* columns, int32_t* rows) const { *columns = *rows = 16; }
  // How many times the grid is drawn (a blur draws it several times, shifted).
  virtual int32_t Passes() const { return 1; }
  // Bends, moves and fades the flat grid for pass `pass` at progress p (0 to 1).
  virtual void Shape(EffectGrid& grid, double p, int32_t pass) = 0;

private:
  void Emit(CGL* gl, const EffectGrid& grid, float alpha);

  int32_t m_typeId;
  CEffectParams m_params;
  double m_percent = 0;
  EffectGrid m_grid;
  bool m_gridValid = false;
};

// Heard as an effect is deleted, so that a settings window bound to it lets go (one listener; empty:
// none).
void SetImageEffectGoneHook(void (*hook)(CImageEffect* effect));

// The element factory's effect maker: the effect of a type id (1-19, 21), none for other ids.
C2DObjectEffect* MakeImageEffect(int32_t typeId, C2DObjectPrimitive* element);
// Installs MakeImageEffect as the maker 2D images use.
void InstallImageEffectCreator();

}  // namespace kesto
