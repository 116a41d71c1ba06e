#include "render_device/QuonGL.h"

#include "render_device/ThreadDeviceState.h"

CQuonGL::CQuonGL() {
  CurrentContext(nullptr);
  kesto::render::CurrentThreadState().lastQuonContext = nullptr;
}

void* CQuonGL::CurrentContext() { return kesto::render::CurrentThreadState().quonContext; }

void CQuonGL::CurrentContext(void* context) {
  ThreadDeviceState& state = kesto::render::CurrentThreadState();
  kesto::render::ForgetThreadContext();
  state.quonContext = context;
  state.quonContextData = CHostGL::ContextData(context);
  state.quonLocalMatrix = state.quonContextData ? state.quonContextData->LocalMatrix() : nullptr;
}
