#pragma once
// The SD video mixer in the running program: the SD mixer element's creator, its host (the active
// canvas view's scene and board switches, the operator's messages) and the end-of-play restart of
// the mixer elements; the "Video Mixer Control" and "Multi FX Control" windows.

class QWidget;

namespace kesto {

void InstallSDMixerElement(bool on);
// The windows, made on first use and shown; the Multi FX window at its saved position.
void ShowVideoMixerControl(QWidget* parent);
void ShowMultiFxControl(QWidget* parent);

}  // namespace kesto
