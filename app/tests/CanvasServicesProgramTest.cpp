// The canvas's services in the running program: the canvas automation object gives screen coordinates
// of the canvas window. (The effects page's use of the canvas is in EffectsPagesProgramTest.)

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/Dispatch.h"

namespace kesto {
namespace {

class CanvasServicesProgramTest : public testing::RunningProgramTest {
protected:
  Variant Call(IDispatch* object, const char* name, std::vector<Variant> args) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD, std::move(args), &result, &error), S_OK)
        << name << ": " << error.description;
    return result;
  }
};

TEST_F(CanvasServicesProgramTest, TheCanvasObjectGivesScreenCoordinatesOfTheCanvasWindow) {
  StartProgram("kesto_canvas_services_screen");
  CanvasWidget* window = m_shell->GetMainWindow()->CanvasWindow();
  ASSERT_NE(window, nullptr);
  DispatchPtr canvas = DispatchPtr::Attach(new CActiveCanvasProxy());
  ASSERT_EQ(static_cast<CActiveCanvasProxy*>(canvas.Get())->GetView(), m_session->Canvas());
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(Call(canvas.Get(), "ClientToScreenX", {Variant(int32_t(17))}).I4(), origin.x() + 17);
  EXPECT_EQ(Call(canvas.Get(), "ClientToScreenY", {Variant(int32_t(9))}).I4(), origin.y() + 9);
}

}  // namespace
}  // namespace kesto
