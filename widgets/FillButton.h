#pragma once
// The fill button: an owner-drawn push button that shows and chooses a fill, a solid colour, a file
// (picture, movie, Tavisk clip or node-object thumbnail) or a colour ramp. Its owner gives it a colour
// role, which decides what a click opens: the system colour dialog, the properties window's colour and
// palette dialog through the font bar, or a file dialog. It takes picture and Tavisk assets dropped from
// the asset browser, shows the colour or the path as its tooltip, tells its parent of file changes
// (message 1241, the fileChanged signal) and steps through the frames of a movie.
//
// FillButtonState holds the rules without Qt; the pictures, movies and dialogs that lie above this
// folder are reached through the services the program installs (SetFillButtonServices).

#include <QPushButton>
#include <QImage>

#include <array>
#include <memory>
#include <string>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "platform/WinTypes.h"

namespace kesto {

class CBrowserDropTarget;
class CFillButton;
struct AssetDropRecord;

inline constexpr unsigned kFillFileChangedMessage = 1241;
inline constexpr unsigned kFillSheetFileMessage = 1629;
inline constexpr int kNodeObjectSide = 256;  // a ".kqn" thumbnail: 256 × 256 pixels of 32 bits
inline constexpr const char* kPreviewNotAvailableText = "Preview not available. File may not be supported";
inline constexpr const char* kCannotReadTextureTitle = "Cannot read texture file";

// How a file of a file fill is read, by its extension (ignoring case).
enum class FillFileKind { None, Tavisk, Avi, QuickTime, NodeObject, Picture };

// What a click does.
enum class FillClickAction {
  None,
  SystemColor,            // the system colour dialog; OK sets the colour
  SystemColorCancelIsOne, // the same, a cancel answers 1
  BackgroundRamp,         // the colour and palette dialog in ramp mode for the current element
  PaletteDialog,          // the font bar opens the colour and palette dialog (face or edge)
  SheetFileRequest,       // message 1629 to the properties sheet
  BrowseFile,
  RampDialog,             // the colour and palette dialog loaded with the ramp
};

class FillButtonState {
public:
  int FillType = 2;  // 1 file, 2 solid colour, 3 colour ramp
  COLORREF Color = 0xFFFFFF;
  int FileMode = 0;  // 0 normal, 1 same file shows the bare face, 2 chosen by the user, 3 gradient
  std::string Path;
  int FrameIndex = 0;
  int FrameCount = 0;
  float FrameRate = 0.f;
  bool KeepAspect = false;
  int ColorRole = -1;
  bool ClickDisabled = false;
  bool AcceptDrops = false;
  bool DrawFrame = true;
  int CustomColors = 0;
  AnchorInformation Anchors;

  FillButtonState();
  static FillFileKind KindOf(const std::string& path);
  // "RGB(%d, %d, %d)" for a colour, the path for a file, empty for a ramp.
  std::string TooltipText() const;
  // What a click does, given whether the button is enabled and a scene document is open.
  FillClickAction ClickAction(bool enabled, bool sceneOpen) const;
  // Copies the anchors whose "bOn" flag is set; the others get it cleared.
  void TakeAnchors(const AnchorInformation& anchors);
  // The path a dropped asset record names.
  static std::string DropPath(const std::string& name, const std::string& location);
};

// The background the button keeps for the background role: a gradient (mode 1, alpha 1.0) that a
// file fill shows instead of its file when FileMode is 3. The program turns it into the element's
// background.
struct FillBackground {
  int mode = 1;
  float alpha = 1.0f;
  AnchorInformation anchors;
  int drawingCase = 0;
};

// A movie opened for previews.
class IFillMovieReader {
public:
  virtual ~IFillMovieReader() = default;
  virtual int FrameCount() const = 0;
  virtual float FrameRate() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int BitsPerPixel() const = 0;
  // The frame as a picture; null for one that cannot be read.
  virtual QImage Frame(int index) = 0;
};

// What the button reaches above its folder.
class IFillButtonServices {
public:
  virtual ~IFillButtonServices() = default;
  virtual bool HasSceneDocument() { return true; }
  // A picture file through the imaging library; false with the error text.
  virtual bool LoadPicture(const std::string& path, QImage& picture, std::string& error);
  // A Tavisk clip's picture.
  virtual bool LoadTaviskClip(const std::string& path, QImage& picture) {
    (void)path, (void)picture;
    return false;
  }
  virtual std::unique_ptr<IFillMovieReader> OpenMovie(const std::string& path, bool quickTime) {
    (void)path, (void)quickTime;
    return nullptr;
  }
  virtual QImage RampPicture(const AnchorInformation& anchors, int drawingCase, QSize size) {
    (void)anchors, (void)drawingCase, (void)size;
    return {};
  }
  // The custom colours of the system colour dialog (0 face, 1 edge palette of the font bar, else the
  // default table).
  virtual std::array<COLORREF, 16> CustomColors(int which);
  // The colour and palette dialog for this button (roles 0, 1 and 3, and ramps).
  virtual void OpenPaletteDialog(CFillButton& button, FillClickAction action) { (void)button, (void)action; }
  virtual void SendSheetFileRequest(CFillButton& button) { (void)button; }
  // Whether the program has its main window (the background role's calls do nothing without one).
  virtual bool HasMainWindow() { return true; }
  // The background role: the colour and palette dialog edits this button's gradient for the current
  // node's element; false when it cannot be shown.
  virtual bool EditBackgroundRamp(CFillButton& button) {
    (void)button;
    return false;
  }
  // The gradient of the colour dialog's current palette row, at its selected column (fromPalette) or
  // the working column; false when there is none.
  virtual bool GradientPreset(bool fromPalette, FillBackground& out) {
    (void)fromPalette, (void)out;
    return false;
  }
  // The background edit ended: the properties sheet's state becomes 4 and it is told of the change
  // (message 1241).
  virtual void FinishGradientEdit(CFillButton& button) { (void)button; }
  // True while a file dialog of the program is open.
  virtual bool FileDialogOpen() { return false; }
  // The program's open-file dialog; empty on cancel.
  virtual std::string ChooseFile(QWidget* parent, const std::string& current);
  // The system colour dialog; false on cancel.
  virtual bool ChooseColor(QWidget* parent, COLORREF start, const std::array<COLORREF, 16>& custom, COLORREF& chosen);
  virtual void ShowMessage(QWidget* parent, const std::string& text, const std::string& title);
  virtual void Beep() {}
};
void SetFillButtonServices(IFillButtonServices* services);
IFillButtonServices& FillButtonServices();

class CFillButton : public QPushButton {
  Q_OBJECT
public:
  explicit CFillButton(QWidget* parent = nullptr);
  ~CFillButton() override;

  FillButtonState& State() { return m_state; }
  const FillButtonState& State() const { return m_state; }

  // The colour sphere gives colours its own brightness.
  virtual void SetColor(COLORREF colour);
  bool SetFile(const std::string& path, int frameIndex, bool keepAspect);
  bool GetPictureInfo(int& width, int& height, int& bitsPerPixel) const;
  void SetFillType(int type);
  void SetFileMode(int mode) {
    if (m_state.FillType == 1) m_state.FileMode = mode;
  }
  void GetFrameInfo(int* count, float* rate) const {
    if (count) *count = m_state.FrameCount;
    if (rate) *rate = m_state.FrameRate;
  }
  bool ShowFrame(int index);
  void SetRamp(const AnchorInformation& anchors, int drawingCase);
  void ShowRampPicture(const AnchorInformation& anchors, int drawingCase);
  // The background role (the surface page): the colour and palette dialog edits Background.
  bool EditBackgroundRamp();
  // The colour dialog closed with OK: Background takes the gradient of its current palette row.
  bool TakeGradientPreset(bool fromPalette);
  void FinishGradientEdit();
  void SetBackgroundGradient(const AnchorInformation& anchors, int drawingCase);
  const FillBackground& Background() const { return m_background; }

  // Runs the click action; answers the inverse of the handler's result.
  bool Click();
  bool BrowseFile();
  // An asset dropped from the browser (message 2028).
  void OnAssetDropped(const AssetDropRecord& record);

  const QImage& Preview() const { return m_preview; }
  bool HasMovie() const { return m_movie != nullptr; }
  // The message text of the last picture that could not be read.
  const std::string& LastError() const { return m_error; }
  CBrowserDropTarget* DropTarget() const { return m_drop.get(); }

signals:
  // Message 1241: a file was chosen or dropped.
  void fileChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void ReleasePreview();
  void ShowButtonFace();
  void ReadFile();
  int OnClicked();

  FillButtonState m_state;
  FillBackground m_background;
  QImage m_preview;
  std::unique_ptr<IFillMovieReader> m_movie;
  std::unique_ptr<CBrowserDropTarget> m_drop;
  std::string m_error;
  int m_pictureBits = 0;
};

}  // namespace kesto
