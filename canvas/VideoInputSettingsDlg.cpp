/*
 * Copies CVideoTexture's process-wide settings into the dialog's values and back. OnInitDialog has
 * to run before OnOK, which writes the four switches unconditionally and would otherwise store the
 * member defaults. Sizes travel as list indexes, converted by SizeOfItem and ItemOfSize.
 */
#include "canvas/VideoInputSettingsDlg.h"

#include "render_device/VideoTexture.h"

namespace kesto {

namespace {
constexpr int32_t kSmallestSizeShift = 7;  // item 0: 128 pixels
}  // namespace

const std::vector<std::string>& CVideoInputSettingsDlg::SourceItems() {
  static const std::vector<std::string> items = {"Video I/O", "SD Mixer", "HD Capture"};
  return items;
}

const std::vector<std::string>& CVideoInputSettingsDlg::SizeItems() {
  static const std::vector<std::string> items = {"128 x 64", "256 x 128", "512 x 256"};
  return items;
}

int32_t CVideoInputSettingsDlg::SizeOfItem(int32_t index) {
  if (index < 0 || index >= int32_t(SizeItems().size())) return 0;
  // Item 2 gives 1 << 9, which is 512.
  return int32_t(1) << (index + kSmallestSizeShift);
}

int32_t CVideoInputSettingsDlg::ItemOfSize(int32_t width) {
  for (int32_t index = 0; index < int32_t(SizeItems().size()); ++index)
    if (SizeOfItem(index) == width) return index;
  // A width of 300 matches no item; SizeOfItem turns the -1 into 0, and OnOK then skips the size.
  return -1;
}

void CVideoInputSettingsDlg::OnInitDialog() {
  videoShaping = CVideoTexture::ShapeEnable();
  m_obelShaping = CVideoTexture::ObelShapeEnable();
  transparency = CVideoTexture::TransparencyEnable();
  // Filled too, or an OK that changed nothing would switch key capture off.
  keyCapture = CVideoTexture::KeyEnable();
  // A size the list does not offer shows no item, so that OK keeps it.
  sizeIndex = ItemOfSize(CVideoTexture::Width());
  sourceIndex = CVideoTexture::Source();
  // OnOK tests this flag, so a size picked while textures are counted is not written.
  sizeEnabled = CVideoTexture::RefCount() == 0;
}

void CVideoInputSettingsDlg::OnOK() {
  // An index outside the list, such as -1 or 3, leaves the current source alone.
  if (sourceIndex >= 0 && sourceIndex < int32_t(SourceItems().size())) CVideoTexture::Source(sourceIndex);
  if (sizeEnabled && SizeOfItem(sizeIndex) != 0) {
    CVideoTexture::Width(SizeOfItem(sizeIndex));
    CVideoTexture::Height(SizeOfItem(sizeIndex));
  }
  CVideoTexture::KeyEnable(keyCapture);
  CVideoTexture::ShapeEnable(videoShaping);
  CVideoTexture::ObelShapeEnable(m_obelShaping);
  CVideoTexture::TransparencyEnable(transparency);
}

}  // namespace kesto
