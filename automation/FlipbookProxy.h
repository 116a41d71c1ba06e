#pragma once
// The flipbook element object (kind 6): scripts read a flipbook's pages as image objects, step through
// them with a counter of this object's own, change its loop, pause and play-to-end settings and its
// image storage switches, and replace the whole sequence from image files.

#include <cstdint>
#include <string>

#include "automation/ElementProxy.h"

namespace kesto {

class CFlipbookPrimitive;
class CMfcglView;

// A numbered image sequence from its first and last files: the common name before the trailing
// digits, the extension, the two numbers and the digit count; false when the names do not make one.
struct ImageSequence {
  std::string prefix, extension;
  int32_t first = 0, last = 0, digits = 0;
};
bool SplitImageSequence(const std::string& firstFile, const std::string& lastFile, ImageSequence& out);
// Loads the sequence into the flipbook with the canvas's context current; it keeps the two names.
bool LoadFlipbookSequence(CMfcglView* view, CFlipbookPrimitive& flipbook, const std::string& firstFile,
                          const std::string& lastFile);

class CFlipbookProxy : public CEmbeddableImageElementProxy {
public:
  CFlipbookProxy(CPrimitive* element, CNodeProxy* nodeObject);

  Variant GetLoop(const DispatchArgs& args);
  void SetLoop(const DispatchArgs& args, const Variant& value);
  Variant GetPageCount(const DispatchArgs& args);
  Variant Page(const DispatchArgs& args);
  Variant ResetFlipbook(const DispatchArgs& args);
  Variant GetEmbedImageData(const DispatchArgs& args);
  void SetEmbedImageData(const DispatchArgs& args, const Variant& value);
  Variant GetCompressImageData(const DispatchArgs& args);
  void SetCompressImageData(const DispatchArgs& args, const Variant& value);
  Variant GetIgnorePauses(const DispatchArgs& args);
  void SetIgnorePauses(const DispatchArgs& args, const Variant& value);
  Variant GetPlayToEnd(const DispatchArgs& args);
  void SetPlayToEnd(const DispatchArgs& args, const Variant& value);
  Variant Replace(const DispatchArgs& args);

  Variant GetRect(const DispatchArgs& args) override;
  Variant GetRGBAImage(const DispatchArgs& args) override;
  Variant GetImage(const DispatchArgs& args) override;
  Variant Properties(const DispatchArgs& args) override;

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  CFlipbookPrimitive* Flipbook(const ElementHold& hold) const;
  // The image object of the index-th page that holds an image; Nothing without one.
  Variant PageObject(CFlipbookPrimitive* flipbook, int32_t index);

  int32_t m_counter = 0;
};

}  // namespace kesto
