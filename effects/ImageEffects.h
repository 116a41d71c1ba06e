/*
 * Gives the base class CImageEffect its concrete effects, which differ in the type number passed
 * to its constructor, the doubles they expose and the way they shape the grid. Settings() returns
 * pointers to the effect's own fields, so a value written through them takes effect in the object
 * directly, and the pointers are good only while that object lives. GridSize() and Shape() are
 * protected and are reached through the base class: the first answers with columns and rows, the
 * second changes the grid for a percentage and a pass number. No two classes here pass the same
 * type number, and a new one needs a number of its own.
 */
#pragma once
// The image effects of 2D images, one small class each: its settings (stored in its record, edited by
// its dialog) and how it shapes the picture's grid as its percentage runs from 0 to 100.

#include "effects/ImageEffect.h"

namespace kesto {

class CAssembleEffect : public CImageEffect {
public:
  // The element may be left out, which lets an effect be made before it has one. The explicit
  // keyword keeps a bare element pointer from silently turning into an effect.
  explicit CAssembleEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(1, element) {}
  // The list is built from the fields' addresses on each call, so a copied effect hands out
  // pointers to its own fields and not to those of its source. Entries carry no names, only
  // positions: spread is entry 0 and spin entry 1, and swapping them would hand 180 to a reader
  // expecting the 2.0 of spread.
  std::vector<double*> Settings() override { return {&spread, &spin}; }
  double spread = 2.0;
  double spin = 180.0;

protected:
  // Const, so the grid size may depend on the settings but cannot change them. The answer comes
  // back through the two pointers.
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CBulgeEffect : public CImageEffect {
public:
  explicit CBulgeEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(2, element) {}
  // Both entries start at 0.5, so a mix-up of their order would not show until one of them is
  // changed.
  std::vector<double*> Settings() override { return {&amplitude, &radius}; }
  double amplitude = 0.5;
  double radius = 0.5;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CCrumbleEffect : public CImageEffect {
public:
  explicit CCrumbleEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(3, element) {}
  std::vector<double*> Settings() override { return {&gravity, &stagger}; }
  double gravity = 2.0;
  double stagger = 0.5;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CCurtainEffect : public CImageEffect {
public:
  explicit CCurtainEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(4, element) {}
  std::vector<double*> Settings() override { return {&folds, &depth}; }
  double folds = 6.0;
  double depth = 0.05;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CDetonateEffect : public CImageEffect {
public:
  explicit CDetonateEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(5, element) {}
  // A list with a single entry; a setting added later belongs after force, so that force stays
  // entry 0.
  std::vector<double*> Settings() override { return {&force}; }
  double force = 3.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CExplosionEffect : public CImageEffect {
public:
  explicit CExplosionEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(6, element) {}
  std::vector<double*> Settings() override { return {&force, &spin}; }
  // Separate from the field of the same name in CDetonateEffect, which starts at 3.0 and not 2.0;
  // changing one default leaves the other alone.
  double force = 2.0;
  double spin = 360.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CFlagEffect : public CImageEffect {
public:
  explicit CFlagEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(7, element) {}
  // The longest list in these classes: amplitude is entry 0, waves entry 1 and speed entry 2.
  std::vector<double*> Settings() override { return {&amplitude, &waves, &speed}; }
  double amplitude = 0.08;
  double waves = 2.0;
  double speed = 4.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CFlipboardEffect : public CImageEffect {
public:
  explicit CFlipboardEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(8, element) {}
  std::vector<double*> Settings() override { return {&tiles, &stagger}; }
  // A double although GridSize() answers in int32_t, because Settings() can hand out only pointers
  // to double. A value such as 8.5 can therefore be stored, and integer use needs a conversion.
  double tiles = 8.0;
  double stagger = 0.5;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CFocusEffect : public CImageEffect {
public:
  explicit CFocusEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(9, element) {}
  std::vector<double*> Settings() override { return {&radius}; }
  double radius = 0.05;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  // The one override of Passes() among these classes; the others keep the base's answer. Shape()
  // receives the pass number, so the grid can differ from one pass to the next.
  int32_t Passes() const override { return 8; }
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CGlobeEffect : public CImageEffect {
public:
  explicit CGlobeEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(10, element) {}
  std::vector<double*> Settings() override { return {&coverage}; }
  double coverage = 1.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CLeafEffect : public CImageEffect {
public:
  explicit CLeafEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(11, element) {}
  std::vector<double*> Settings() override { return {&sway, &fall}; }
  double sway = 0.3;
  double fall = 1.5;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CMatrixEffect : public CImageEffect {
public:
  explicit CMatrixEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(12, element) {}
  std::vector<double*> Settings() override { return {&stagger}; }
  double stagger = 0.6;

protected:
  // There is no GridSize() override here, so this effect works on whatever grid size the base
  // class gives.
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CRippleEffect : public CImageEffect {
public:
  explicit CRippleEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(13, element) {}
  std::vector<double*> Settings() override { return {&amplitude, &waves}; }
  double amplitude = 0.05;
  double waves = 6.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CRollPageEffect : public CImageEffect {
public:
  explicit CRollPageEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(14, element) {}
  std::vector<double*> Settings() override { return {&radius}; }
  double radius = 0.08;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CSlideEffect : public CImageEffect {
public:
  explicit CSlideEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(15, element) {}
  std::vector<double*> Settings() override { return {&direction}; }
  // A choice kept as a double so that it fits the list of Settings(); it starts at 0.0.
  double direction = 0.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CTurnPageEffect : public CImageEffect {
public:
  explicit CTurnPageEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(16, element) {}
  std::vector<double*> Settings() override { return {&curl}; }
  double curl = 0.3;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CVenetianEffect : public CImageEffect {
public:
  explicit CVenetianEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(17, element) {}
  std::vector<double*> Settings() override { return {&slats, &vertical}; }
  double slats = 8.0;
  // Also a double only to fit the settings list, where it is entry 1 after slats.
  double vertical = 0.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CWipePageEffect : public CImageEffect {
public:
  explicit CWipePageEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(18, element) {}
  std::vector<double*> Settings() override { return {&direction, &softness}; }
  double direction = 0.0;
  double softness = 0.1;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

class CZoomEffect : public CImageEffect {
public:
  explicit CZoomEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(19, element) {}
  std::vector<double*> Settings() override { return {&scale}; }
  double scale = 3.0;

protected:
  void GridSize(int32_t* columns, int32_t* rows) const override;
  void Shape(EffectGrid& grid, double p, int32_t pass) override;
};

// The captured-frame image (type id 21): the picture drawn as it is.
class CStaticImageEffect : public CImageEffect {
public:
  // The numbers run from 1 to 19 and then jump to 21; no class here passes 20.
  explicit CStaticImageEffect(C2DObjectPrimitive* element = nullptr) : CImageEffect(21, element) {}
  // Answers false at once, without reading the frame values or the sizes and without drawing
  // anything itself.
  bool Draw(const FrameValues*, int32_t, int32_t) override { return false; }

protected:
  // Leaves the grid untouched at every percentage.
  void Shape(EffectGrid&, double, int32_t) override {}
};

}  // namespace kesto
