/*
 * Forwards text windows' font requests to the program's shared Morvent font set and font-name map,
 * holding no state of its own.
 */
#include "app/ui/ProgramTextRecordHost.h"

#include "app/FontNameMap.h"
#include "interchange/MorventWindowFonts.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

class RecordHost final : public ITextRecordHost {
public:
  IMvtFontObject* MvtFont() override { return Fonts().MvtFont(); }
  void CancelMvtFontBrowse() override { Fonts().CancelMvtFontBrowse(); }
  void NotifyMvtFontViews(IMvtFontObject* font) override { Fonts().NotifyMvtFontViews(font); }
  bool MapFontFamily(const std::string& upperFamily, std::string& mapped) const override {
    // The name is looked up as given; nothing here converts it to upper case.
    return ProgramFontNameMap().Lookup(upperFamily, mapped);
  }

private:
  static CMorventWindowFonts& Fonts() { return ProgramMorventWindowFonts(); }
};

}  // namespace

// The host is built on the first call, and each caller gets that same object.
ITextRecordHost& ProgramTextRecordHost() {
  static RecordHost host;
  return host;
}

}  // namespace kesto
