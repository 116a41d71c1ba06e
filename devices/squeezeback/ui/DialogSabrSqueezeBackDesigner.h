#pragma once
// "Squeezeback Designer (START)" / "(END)": edits one end's rectangles of the panel's current effect
// while the board previews every change ("\SQ\T\"). The window's model (no Qt); OK writes the values
// into the panel's current record.

#include <array>
#include <string>

namespace kesto {

class CDialogSabrSqueezeBack;

class CDialogSabrSqueezeBackDesigner {
public:
  enum Anchor { kUL, kUR, kLL, kLR };
  enum Justify { kTop, kLeft, kRight, kCenter, kBottom };
  struct Video {
    int height = 0, width = 0, x = 0, y = 0;
    bool lockAspect = true, on = false;
    int clipTop = 0, clipBottom = 0, clipLeft = 0, clipRight = 0;
    std::array<bool, 4> anchors{true, false, false, false};
  };

  // Filled from the owner's current record: the chosen end's rectangles and the switches.
  CDialogSabrSqueezeBackDesigner(CDialogSabrSqueezeBack* owner, bool end);

  void OnInitDialog();
  bool SendPreview();
  bool SendPreview(int v);
  void StoreValues(bool end);
  void OnOK() { StoreValues(m_end); }

  // ---- the controls (v 0 A, 1 B) ----
  void SetWidth(int v, int width);
  void SetHeight(int v, int height);
  void SetX(int v, int x);
  void SetY(int v, int y);
  // which: 0 top, 1 bottom, 2 left, 3 right
  void SetClip(int v, int which, int value);
  void SetLockAspect(int v, bool on) { m_video[v].lockAspect = on; }
  void SetAnchor(int v, Anchor anchor, bool checked);
  void JustifyVideo(int v, Justify how);
  void SetVideoOn(int v, bool on);
  void SetLayering(int layering);
  void SetBackground(bool on);
  void SetGraphicPlane(bool on);
  void SetGraphicOnTop(bool on);
  void Copy(int v);
  void Paste(int v);
  void SwitchTo(bool end);

  // ---- what the window shows ----
  const Video& GetVideo(int v) const { return m_video[v]; }
  int Layering() const { return m_layering; }
  bool Background() const { return m_background; }
  bool GraphicPlane() const { return m_graphicPlane; }
  bool GraphicOnTop() const { return m_graphicOnTop; }
  bool IsEnd() const { return m_end; }
  bool Interpolate() const { return m_interpolate; }
  bool BEditable() const { return !m_interpolate; }
  bool CanPaste() const;
  int Lines() const { return m_lines; }
  int ClipLineMax() const { return m_lines - 1; }
  std::string Caption() const;
  float CarryX() const { return m_carryX; }
  float CarryY() const { return m_carryY; }
  const std::string& CommandText() const { return m_command; }

private:
  void LoadFromRecord(bool end);
  void ApplyAnchor(int v, int previousWidth, int previousHeight);
  int Carry(float& accumulator, int delta, int divisor);
  void SendSwitch(const char* format, int a, int b);

  CDialogSabrSqueezeBack* m_owner;
  std::array<Video, 2> m_video;
  int m_layering = 0;
  bool m_background = false, m_graphicPlane = false, m_graphicOnTop = false;
  bool m_end = false;
  int m_slot = -1;
  bool m_interpolate = false;
  int m_lines = 486;
  float m_carryX = 0.0f, m_carryY = 0.0f;
  bool m_live = false;
  std::string m_command;
};

}  // namespace kesto
