/*
 * Bundles one 32-bit word of on/off switches with a handful of plain values, so a draw call can
 * take them as a single argument. Three small methods per switch set, clear and test one bit of
 * the shared word, while GetFlags and SetFlags move the word as a whole. The other accessors store
 * and return their field as given, with no range check. Order matters in one respect: SetFlags
 * overwrites whatever earlier single-bit calls left behind.
 */
#pragma once
// The flag word and factors every mesh draw call is handed: what to draw and how, set by the owner of
// the object before drawing.

#include <cstdint>

#include "text_geometry/Vector.h"

// A forward declaration is enough because only a pointer is held here; code that calls into the
// window needs the full class.
class CWnd;

class CDrawingParameters {
public:
  // Each value is a separate power of two, so switches combine with a bitwise or: RenderFlag with
  // ShowObjectFlag gives 0x9. A new switch must take an unused bit, the next being 0x800000, or
  // setting it would also turn on another.
  enum Flags : uint32_t {
    RenderFlag = 0x1,
    OutlineFlag = 0x2,
    ExtentsBoxFlag = 0x4,
    ShowObjectFlag = 0x8,
    ShowChildrenFlag = 0x10,
    ShowExtentsAndHandlesFlag = 0x20,
    SelectingFlag = 0x40,
    ApplyProjectionFlag = 0x80,
    ShowLightsFlag = 0x100,
    ShowSelectedOnlyFlag = 0x200,
    ShowTexturesFlag = 0x400,
    ClearAndReturnFlag = 0x800,
    ForceSolidBackgroundFlag = 0x1000,
    AccurateSelectionFlag = 0x2000,
    ShowBackgroundTextureFlag = 0x4000,
    NoTerminateFlag = 0x8000,
    FastRenderFlag = 0x10000,
    AccumulateFlag = 0x20000,
    FirstFrameFlag = 0x40000,
    ShowAnimationsFlag = 0x80000,
    ReflectiveFlag = 0x100000,
    MaskedFlag = 0x200000,
    CubeMapFlag = 0x400000,
  };

  // A default object has no switch set, so the owner has to turn on what it wants drawn.
  CDrawingParameters() = default;
  // Memberwise copy: the event and window pointers are shared with the source, not duplicated.
  CDrawingParameters(const CDrawingParameters& other) = default;
  CDrawingParameters& operator=(const CDrawingParameters& other) = default;
  // Virtual so that a derived object can be deleted through this base. The event and window are
  // not released here; they stay with whoever supplied them.
  virtual ~CDrawingParameters() = default;
  // Goes through the assignment operator, so a field added later is copied without a change here.
  // Given a derived object, it takes over only the members of this class.
  void Copy(const CDrawingParameters& other) { *this = other; }

  int GetColorResolution() const { return m_colorResolution; }
  void SetColorResolution(int v) { m_colorResolution = v; }
  uint32_t GetFlags() const { return m_flags; }
  // Replaces all bits at once. To change one switch and keep the others, use its Set or Clear
  // method, or read the word first and write back the modified value.
  void SetFlags(uint32_t v) { m_flags = v; }
  void* GetTerminationEvent() const { return m_terminationEvent; }
  // Stored untyped and not used here; the caller must keep the event valid for as long as a holder
  // of these parameters, or of a copy, may use it.
  void SetTerminationEvent(void* v) { m_terminationEvent = v; }
  CWnd* GetMessageWindow() const { return m_messageWindow; }
  void SetMessageWindow(CWnd* v) { m_messageWindow = v; }
  void* GetMessageWindowHandle() const { return m_messageWindowHandle; }
  // Independent of the window pointer above: setting one does not update the other, so a caller
  // that needs both must set both.
  void SetMessageWindowHandle(void* v) { m_messageWindowHandle = v; }
  double GetBackgroundAlpha() const { return m_backgroundAlpha; }
  // Not clamped, so a value outside 0 to 1 is handed on unchanged.
  void SetBackgroundAlpha(double v) { m_backgroundAlpha = v; }
  double GetForegroundAlpha() const { return m_foregroundAlpha; }
  void SetForegroundAlpha(double v) { m_foregroundAlpha = v; }
  double GetAddedAnimationAngle() const { return m_addedAnimationAngle; }
  void SetAddedAnimationAngle(double v) { m_addedAnimationAngle = v; }
  // Returned by value, so changing the result leaves the stored axis as it was.
  CVector GetAddedAnimationAxis() const { return m_addedAnimationAxis; }
  void SetAddedAnimationAxis(const CVector& v) { m_addedAnimationAxis = v; }
  double GetCurrentAnimationTime() const { return m_currentAnimationTime; }
  void SetCurrentAnimationTime(double v) { m_currentAnimationTime = v; }
  double GetFrameDecayFactor() const { return m_frameDecayFactor; }
  void SetFrameDecayFactor(double v) { m_frameDecayFactor = v; }

  void SetRender() { m_flags |= RenderFlag; }
  // Masks out one bit and keeps the rest: 0x9 becomes 0x8. Clearing a bit that is already clear
  // changes nothing.
  void ClearRender() { m_flags &= ~uint32_t(RenderFlag); }
  // Returns the masked bit, not 0 or 1. Test the result for nonzero; here the bit happens to be 1,
  // but the tests below yield their own flag value, such as 0x8 for ShouldShowObject.
  uint32_t IsRender() const { return m_flags & RenderFlag; }
  void SetOutline() { m_flags |= OutlineFlag; }
  void ClearOutline() { m_flags &= ~uint32_t(OutlineFlag); }
  uint32_t IsOutline() const { return m_flags & OutlineFlag; }
  void SetExtentsBox() { m_flags |= ExtentsBoxFlag; }
  void ClearExtentsBox() { m_flags &= ~uint32_t(ExtentsBoxFlag); }
  uint32_t IsExtentsBox() const { return m_flags & ExtentsBoxFlag; }
  void SetShowObject() { m_flags |= ShowObjectFlag; }
  void ClearShowObject() { m_flags &= ~uint32_t(ShowObjectFlag); }
  uint32_t ShouldShowObject() const { return m_flags & ShowObjectFlag; }
  void SetShowChildren() { m_flags |= ShowChildrenFlag; }
  void ClearShowChildren() { m_flags &= ~uint32_t(ShowChildrenFlag); }
  uint32_t ShouldShowChildren() const { return m_flags & ShowChildrenFlag; }
  void SetShowExtentsAndHandles() { m_flags |= ShowExtentsAndHandlesFlag; }
  void ClearShowExtentsAndHandles() { m_flags &= ~uint32_t(ShowExtentsAndHandlesFlag); }
  uint32_t ShouldShowExtentsAndHandles() const { return m_flags & ShowExtentsAndHandlesFlag; }
  void SetSelecting() { m_flags |= SelectingFlag; }
  void ClearSelecting() { m_flags &= ~uint32_t(SelectingFlag); }
  uint32_t IsSelecting() const { return m_flags & SelectingFlag; }
  void SetApplyProjection() { m_flags |= ApplyProjectionFlag; }
  void ClearApplyProjection() { m_flags &= ~uint32_t(ApplyProjectionFlag); }
  uint32_t ShouldApplyProjection() const { return m_flags & ApplyProjectionFlag; }
  void SetShowLights() { m_flags |= ShowLightsFlag; }
  void ClearShowLights() { m_flags &= ~uint32_t(ShowLightsFlag); }
  uint32_t ShouldShowLights() const { return m_flags & ShowLightsFlag; }
  void SetShowSelectedOnly() { m_flags |= ShowSelectedOnlyFlag; }
  void ClearShowSelectedOnly() { m_flags &= ~uint32_t(ShowSelectedOnlyFlag); }
  // Reports the bit alone; it is not combined with ShowObjectFlag or any other switch, so the
  // drawing code has to weigh them together.
  uint32_t ShouldShowSelectedOnly() const { return m_flags & ShowSelectedOnlyFlag; }
  void SetShowTextures() { m_flags |= ShowTexturesFlag; }
  void ClearShowTextures() { m_flags &= ~uint32_t(ShowTexturesFlag); }
  uint32_t ShouldShowTextures() const { return m_flags & ShowTexturesFlag; }
  void SetClearAndReturn() { m_flags |= ClearAndReturnFlag; }
  // The first Clear is the usual prefix and the second belongs to the flag name: this turns
  // ClearAndReturnFlag off and clears nothing else.
  void ClearClearAndReturn() { m_flags &= ~uint32_t(ClearAndReturnFlag); }
  uint32_t ShouldClearAndReturn() const { return m_flags & ClearAndReturnFlag; }
  void SetForceSolidBackground() { m_flags |= ForceSolidBackgroundFlag; }
  void ClearForceSolidBackground() { m_flags &= ~uint32_t(ForceSolidBackgroundFlag); }
  uint32_t ShouldForceSolidBackground() const { return m_flags & ForceSolidBackgroundFlag; }
  void SetAccurateSelection() { m_flags |= AccurateSelectionFlag; }
  void ClearAccurateSelection() { m_flags &= ~uint32_t(AccurateSelectionFlag); }
  uint32_t IsAccurateSelection() const { return m_flags & AccurateSelectionFlag; }
  void SetShowBackgroundTexture() { m_flags |= ShowBackgroundTextureFlag; }
  void ClearShowBackgroundTexture() { m_flags &= ~uint32_t(ShowBackgroundTextureFlag); }
  uint32_t ShouldShowBackgroundTexture() const { return m_flags & ShowBackgroundTextureFlag; }
  void SetNoTerminate() { m_flags |= NoTerminateFlag; }
  void ClearNoTerminate() { m_flags &= ~uint32_t(NoTerminateFlag); }
  uint32_t IsNoTerminate() const { return m_flags & NoTerminateFlag; }
  void SetFastRender() { m_flags |= FastRenderFlag; }
  void ClearFastRender() { m_flags &= ~uint32_t(FastRenderFlag); }
  uint32_t IsFastRender() const { return m_flags & FastRenderFlag; }
  void SetAccumulate() { m_flags |= AccumulateFlag; }
  void ClearAccumulate() { m_flags &= ~uint32_t(AccumulateFlag); }
  uint32_t ShouldAccumulate() const { return m_flags & AccumulateFlag; }
  void SetFirstFrame() { m_flags |= FirstFrameFlag; }
  void ClearFirstFrame() { m_flags &= ~uint32_t(FirstFrameFlag); }
  uint32_t IsFirstFrame() const { return m_flags & FirstFrameFlag; }
  void SetShowAnimations() { m_flags |= ShowAnimationsFlag; }
  void ClearShowAnimations() { m_flags &= ~uint32_t(ShowAnimationsFlag); }
  uint32_t ShouldShowAnimations() const { return m_flags & ShowAnimationsFlag; }
  void SetReflective() { m_flags |= ReflectiveFlag; }
  void ClearReflective() { m_flags &= ~uint32_t(ReflectiveFlag); }
  uint32_t IsReflective() const { return m_flags & ReflectiveFlag; }
  void SetMasked() { m_flags |= MaskedFlag; }
  void ClearMasked() { m_flags &= ~uint32_t(MaskedFlag); }
  uint32_t IsMasked() const { return m_flags & MaskedFlag; }
  void SetCubeMap() { m_flags |= CubeMapFlag; }
  void ClearCubeMap() { m_flags &= ~uint32_t(CubeMapFlag); }
  // Yields 0x400000 when set, so comparing with 1 or storing the result in a 16-bit integer would
  // lose the answer.
  uint32_t IsCubeMap() const { return m_flags & CubeMapFlag; }

private:
  int m_colorResolution = 0;
  // Shared by all the Set, Clear and test methods. The updates are plain read-modify-write steps
  // without locking, so threads that change switches on one object need their own synchronisation.
  uint32_t m_flags = 0;
  void* m_terminationEvent = nullptr;
  CWnd* m_messageWindow = nullptr;
  void* m_messageWindowHandle = nullptr;
  // Both alphas start at 1.0, the neutral value for a multiplier, where zero would blank out
  // whatever is scaled by it.
  double m_backgroundAlpha = 1.0;
  double m_foregroundAlpha = 1.0;
  double m_addedAnimationAngle = 0;
  // The zero vector has no direction, so an added rotation needs a real axis set along with its
  // angle.
  CVector m_addedAnimationAxis{0, 0, 0};
  double m_currentAnimationTime = 0;
  double m_frameDecayFactor = 1.0;
};
