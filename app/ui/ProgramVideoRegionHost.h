#pragma once
// The video region elements' program: the active document's canvas view gives the board context, the
// canvas context and the board raster; the switches go to the main SD mixer or to the Quon board's video
// input; the blend answer is the element's channel's.

#include "elements/VideoRegionPrimitive.h"

namespace kesto {

class CMfcglView;
class ProgramCanvasViewHost;

class ProgramVideoRegionHost : public IVideoRegionHost {
public:
  explicit ProgramVideoRegionHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}
  bool HasContext(Context which) const override;
  bool IsContextCurrent(Context which) const override;
  bool MakeContextCurrent(Context which, bool current) override;
  bool GetBoardRaster(SceneRaster& out) const override;
  void SetMixerSwitches(bool key, bool shape) override;
  void SetBoardVideoSwitches(bool key, bool shape) override;
  bool UsesAlternativeBlend(const CPrimitive* element) const override;

private:
  CMfcglView* Canvas() const;
  ProgramCanvasViewHost& m_documents;
};

}  // namespace kesto
