#include "app/ui/SceneCoreHooks.h"

#include "app/KestoApp.h"
#include "app/LogTimer.h"
#include "app/MainFrame.h"
#include "app/WarningBox.h"
#include "gl_resources/textures/TexFilter.h"
#include "platform/Prompt.h"
#include "render_device/PrecisionTimer.h"
#include "scene/PropertyBags.h"
#include "scene/SceneRecord.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// A started precision timer as the thread's log timer for one pass; the previous one comes back after.
class PassTimer : public IScenePassTimer, public LogTimer {
public:
  PassTimer() {
    m_timer.Start();
    m_previous = SwapThreadLogTimer(this);
  }
  ~PassTimer() override { SwapThreadLogTimer(m_previous); }
  double SplitSeconds() const override { return m_timer.Seconds(m_timer.Elapsed(m_timer.StartValue())); }
  void Restart() override { m_timer.Restart(); }

private:
  CPrecisionTimer m_timer;
  LogTimer* m_previous = nullptr;
};

// Log timing follows the program's logging switch.
class ProgramSceneLogTiming : public ISceneLogTiming {
public:
  std::unique_ptr<IScenePassTimer> StartPass() override {
    CKestoApp* app = GetKestoApp();
    if (app == nullptr || !app->IsLogging()) return nullptr;
    return std::make_unique<PassTimer>();
  }
};
ProgramSceneLogTiming g_timing;

void ApplyTextureFilter(int32_t packed, int32_t unit) { CTexFilter(uint32_t(packed)).ApplyToBoundTexture(unit); }

// The question of a node claimed by two groups, in the warning box whose check box ends the questions.
class ProgramGroupRepairPrompt : public IGroupRepairPrompt {
public:
  bool AskMove(const std::string& text, bool* dontShowAgain) override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (frame == nullptr || !frame->runWarningBox) return AskUser(text, "", MB_YESNO) == IDYES;
    uint8_t skip = 0;
    CWarningAllDialog box(text, &skip, MB_YESNO);
    box.SetSkipCaption("&Don't show again");
    const int answer = frame->runWarningBox(box);
    // The ticked box alone ends the questions: a box the suppressor closed at once ticked nothing.
    if (dontShowAgain != nullptr) *dontShowAgain = box.GetSkipState();
    return answer == IDYES;
  }
};
ProgramGroupRepairPrompt g_repairPrompt;

}  // namespace

void InstallSceneCoreHooks(bool on) {
  SetSceneLogTiming(on ? &g_timing : nullptr);
  SetTextureFilterApplier(on ? &ApplyTextureFilter : nullptr);
  SetGroupRepairPrompt(on ? &g_repairPrompt : nullptr);
}

}  // namespace kesto
