/*
 * Puts the canvas resolution model into a window and links it to the playout channels and the main
 * frame. A change made in the dialog goes to the model, and Refresh then rewrites the widgets from
 * it. ProgramResolutionChannels reads and writes channel settings through a manager looked up on
 * each call, while the auto standards modes sit in one map for the whole process, guarded by
 * g_autoStandardsLock. InstallCanvasResolution ties this together by filling the frame's
 * callbacks, one of which runs the dialog and hands its result back.
 */
#include "app/ui/CanvasResolutionDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/MainFrame.h"
#include "app/MessageServices.h"
#include "canvas/MfcglView.h"
#include "playout/FrameBuffer.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Keys under which m_buttons keeps these buttons for Button() and Refresh().
constexpr int kNewButton = 2867, kUpdateButton = 2869, kDeleteButton = 1503, kApplyButton = 4792, kApplyAllButton = 4868;

// The preset buttons in the dialog's order; the square-pixel two are checked by the program only.
struct PresetButton {
  // Passed to the model's OnPreset and compared with its CheckedButton(), so the number must be
  // the one the model uses.
  int id;
  const char* text;
  bool hidden;
};
constexpr PresetButton kPresetButtons[] = {
    {1483, "D1 &525", false},     {1481, "D1 &625", false},          {1643, "&16:9 525", false},
    {1645, "16:&9 625", false},   {1485, "&HDTV 1080i", false},      {1756, "HDTV 1080i 50Hz", false},
    {1755, "HDTV 1080 24&P", false}, {1484, "HDTV &720p", false},   {1486, "NTSC", true},
    {1482, "PAL", true},          {CCanvasResolution::kUserDefined, "&User Defined", false},
};

// Maps a channel number to its mode; readers take a missing entry as -1. The map is handed out by
// reference, so g_autoStandardsLock must be held for as long as the map or an iterator into it is
// in use.
std::map<int, int>& AutoStandardsModes() {
  static std::map<int, int> modes;
  return modes;
}
std::mutex g_autoStandardsLock;

// Copies the bytes as they lie, so both structs must keep the same fields in the same order and
// types. A field added to one must be added to the other.
SceneRaster ToScene(const VideoResolution& raster) {
  SceneRaster scene;
  std::memcpy(&scene, &raster, sizeof scene);
  return scene;
}

// The reverse copy reads sizeof VideoResolution bytes from a SceneRaster, so with ToScene it needs
// the two types to be equal in size.
VideoResolution ToVideo(const SceneRaster& scene) {
  VideoResolution raster;
  std::memcpy(&raster, &scene, sizeof raster);
  return raster;
}

}  // namespace

// The model is held by reference and must outlive the window. The widgets are built and connected
// first, and only then is the model initialised and shown, since Refresh touches nearly all of
// them.
CCanvasResolutionDlg::CCanvasResolutionDlg(QWidget* parent, CCanvasResolution& model)
    : QDialog(parent), m_model(model) {
  setWindowTitle("Canvas Resolution");
  setObjectName("CanvasResolution");
  // The callback captures this window, so the model may raise messages only while the window
  // exists.
  m_model.showMessage = [this](const std::string& text) {
    QMessageBox::information(this, "Kesto", QString::fromStdString(text));
  };
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("&Settings For: ", this));
  m_settingsFor = new QComboBox(this);
  m_settingsFor->setMaxVisibleItems(10);
  top->addWidget(m_settingsFor);
  layout->addLayout(top);

  auto* presets = new QGroupBox(this);
  auto* presetGrid = new QGridLayout(presets);
  m_presets = new QButtonGroup(this);
  int index = 0;
  for (const PresetButton& preset : kPresetButtons) {
    auto* radio = new QRadioButton(preset.text, presets);
    radio->setVisible(!preset.hidden);
    radio->setEnabled(!preset.hidden);
    // Hidden presets join the group too, so Refresh can check or uncheck them like the rest when
    // the model reports their id.
    m_presets->addButton(radio, preset.id);
    // index counts only the buttons placed, so hidden ones leave no gap: the ninth visible one,
    // User Defined, has index 8 and lands in row 4, column 0.
    if (!preset.hidden) presetGrid->addWidget(radio, index / 2, index % 2), ++index;
  }
  layout->addWidget(presets);

  auto* user = new QHBoxLayout;
  m_userList = new QComboBox(this);
  user->addWidget(m_userList, 1);
  for (auto [id, text] : {std::pair{kNewButton, "&New..."}, {kUpdateButton, "Upd&ate"}, {kDeleteButton, "&Delete"}}) {
    auto* button = new QPushButton(text, this);
    // Keeps Enter from pressing this button in place of Ok.
    button->setAutoDefault(false);
    m_buttons[id] = button;
    user->addWidget(button);
  }
  layout->addLayout(user);

  auto* edits = new QGridLayout;
  const char* labels[4] = {"&Width", "Heigh&t", "&Fps", "Pi&xel Aspect"};
  for (int i = 0; i < 4; ++i) {
    m_edits[i] = new QLineEdit(this);
    auto* label = new QLabel(labels[i], this);
    // The buddy makes the label's Alt key move the focus to its edit.
    label->setBuddy(m_edits[i]);
    // Two label and edit pairs share a row: for i = 3 the label goes to row 1, column 2 and the
    // edit to column 3.
    edits->addWidget(label, i / 2, (i % 2) * 2);
    edits->addWidget(m_edits[i], i / 2, (i % 2) * 2 + 1);
  }
  layout->addLayout(edits);
  m_graphics = new QCheckBox("Use 1:1 Pixel Aspect for &Graphics Import", this);
  m_autoStandards = new QCheckBox("&Enable Auto Standards Conversion", this);
  m_antialias = new QCheckBox("Full Scene Antialiasing", this);
  layout->addWidget(m_graphics);
  layout->addWidget(m_autoStandards);
  auto* antialias = new QHBoxLayout;
  antialias->addWidget(m_antialias);
  antialias->addWidget(new QLabel("Mode:", this));
  m_antialiasModes = new QComboBox(this);
  m_antialiasModes->addItems({"Off", "2x", "4x"});
  antialias->addWidget(m_antialiasModes);
  layout->addLayout(antialias);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  for (auto [id, text] : {std::pair{kApplyButton, "App&ly"}, {kApplyAllButton, "Appl&y All"}}) {
    // Buttons with the apply role emit neither accepted nor rejected, so the window stays open
    // after a click.
    QPushButton* button = buttons->addButton(text, QDialogButtonBox::ApplyRole);
    button->setAutoDefault(false);
    m_buttons[id] = button;
  }
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Every operator change goes to the model, then the window shows what the model now holds.
  auto act = [this](auto&& action) {
    return [this, action](auto&&... args) {
      // Drops signals raised while Refresh is writing the widgets; otherwise the model's own
      // values would come back to it as operator changes.
      if (m_refreshing) return;
      action(args...);
      Refresh();
    };
  };
  // idClicked, activated, clicked and textEdited fire for user input and not for setChecked,
  // setCurrentIndex or setText, which suits widgets that the program rewrites after each change.
  connect(m_presets, &QButtonGroup::idClicked, this, act([this](int id) {
            if (id == CCanvasResolution::kUserDefined) m_model.OnUserDefined();
            else m_model.OnPreset(id);
          }));
  connect(m_userList, &QComboBox::activated, this, act([this](int i) { m_model.OnUserSelect(i); }));
  connect(m_settingsFor, &QComboBox::activated, this, act([this](int i) { m_model.OnSettingsFor(i); }));
  // The name is asked for before the model is called; a cancelled prompt reaches OnNew as an empty
  // optional.
  connect(m_buttons[kNewButton], &QPushButton::clicked, this, act([this](bool) { m_model.OnNew(AskName()); }));
  connect(m_buttons[kUpdateButton], &QPushButton::clicked, this, act([this](bool) { m_model.OnUpdate(); }));
  connect(m_buttons[kDeleteButton], &QPushButton::clicked, this, act([this](bool) { m_model.OnDelete(); }));
  connect(m_buttons[kApplyButton], &QPushButton::clicked, this, act([this](bool) { m_model.OnApply(); }));
  connect(m_buttons[kApplyAllButton], &QPushButton::clicked, this, act([this](bool) { m_model.OnApplyAll(); }));
  const std::function<void(const std::string&)> setters[4] = {
      [this](const std::string& t) { m_model.SetWidthText(t); }, [this](const std::string& t) { m_model.SetHeightText(t); },
      [this](const std::string& t) { m_model.SetFrameRateText(t); },
      [this](const std::string& t) { m_model.SetPixelAspectText(t); }};
  for (int i = 0; i < 4; ++i) {
    // Copied for the lambda, because the setters array is gone once the constructor returns.
    auto setter = setters[i];
    connect(m_edits[i], &QLineEdit::textEdited, this, act([setter](const QString& t) { setter(t.toStdString()); }));
  }
  connect(m_graphics, &QCheckBox::clicked, this, act([this](bool on) { m_model.SetGraphicsImport(on); }));
  connect(m_autoStandards, &QCheckBox::clicked, this, act([this](bool on) { m_model.SetAutoStandards(on); }));
  connect(m_antialias, &QCheckBox::clicked, this, act([this](bool on) { m_model.SetAntialias(on); }));
  connect(m_antialiasModes, &QComboBox::activated, this, act([this](int i) { m_model.SetAntialiasModeIndex(i); }));

  // Runs after showMessage is set, so a message raised during initialisation can already be shown.
  m_model.OnInitDialog();
  Refresh();
}

// Uses find because operator[] would add an empty entry for an unknown id; such an id gives null
// here.
QPushButton* CCanvasResolutionDlg::Button(int id) const {
  const auto found = m_buttons.find(id);
  return found != m_buttons.end() ? found->second : nullptr;
}

// When the askName callback is set, it replaces the prompt entirely. Otherwise the prompt repeats
// until OnOK accepts the name or the user cancels, and each new round starts with the refused name
// so that it can be corrected.
std::optional<std::string> CCanvasResolutionDlg::AskName() {
  if (askName) return askName();
  CUserDefinedResolutionDlg dialog;
  for (;;) {
    bool ok = false;
    const QString name = QInputDialog::getText(this, "User Defined Resolution", "&Name", QLineEdit::Normal,
                                               QString::fromStdString(dialog.name), &ok);
    if (!ok) return std::nullopt;
    dialog.name = name.toStdString();
    std::string message;
    if (dialog.OnOK(message)) return dialog.name;
    QMessageBox::information(this, "Kesto", QString::fromStdString(message));
  }
}

// Copies the model's state into the widgets and never the other way. m_refreshing stays set
// throughout, so it must be lowered on every way out of this method.
void CCanvasResolutionDlg::Refresh() {
  m_refreshing = true;
  const std::string* texts[4] = {&m_model.WidthText(), &m_model.HeightText(), &m_model.FrameRateText(),
                                 &m_model.PixelAspectText()};
  for (int i = 0; i < 4; ++i) {
    const QString text = QString::fromStdString(*texts[i]);
    // setText moves the cursor to the end, so equal text is left alone. Typing 9 into 120 to get
    // 1920 then keeps the cursor behind the 9, provided the model holds the text as typed.
    if (m_edits[i]->text() != text) m_edits[i]->setText(text);
    m_edits[i]->setReadOnly(m_model.EditsReadOnly());
  }
  // An exclusive group refuses to uncheck its checked button. Lifting the rule for the loop lets
  // each button take its own state, including none checked when the model's id matches no preset.
  m_presets->setExclusive(false);
  for (QAbstractButton* button : m_presets->buttons()) button->setChecked(m_presets->id(button) == m_model.CheckedButton());
  m_presets->setExclusive(true);
  m_userList->clear();
  for (const UserResolution& user : m_model.UserList()) m_userList->addItem(QString::fromStdString(user.name));
  // clear() and the first addItem have disturbed the selection, so it is set again after the
  // filling.
  m_userList->setCurrentIndex(m_model.UserSelection());
  m_userList->setEnabled(m_model.ListEnabled());
  m_buttons[kNewButton]->setEnabled(m_model.NewEnabled());
  m_buttons[kUpdateButton]->setEnabled(m_model.UpdateEnabled());
  m_buttons[kDeleteButton]->setEnabled(m_model.DeleteEnabled());
  m_buttons[kApplyButton]->setEnabled(m_model.ApplyEnabled());
  m_buttons[kApplyAllButton]->setEnabled(m_model.ApplyEnabled());
  if (m_settingsFor->count() != int(m_model.SettingsFor().size())) {
    m_settingsFor->clear();
    for (const std::string& name : m_model.SettingsFor()) m_settingsFor->addItem(QString::fromStdString(name));
  }
  m_settingsFor->setCurrentIndex(m_model.SettingsForSelection());
  m_graphics->setChecked(m_model.GraphicsImport() != 0);
  m_autoStandards->setChecked(m_model.AutoStandards() != 0);
  m_antialiasModes->setCurrentIndex(m_model.AntialiasModeIndex());
  m_antialias->setChecked(m_model.Antialias() != 0);
  m_antialias->setEnabled(m_model.AntialiasCheckEnabled());
  m_refreshing = false;
}

// The model takes the values before the window closes. OnOK's outcome is not looked at here, so
// the dialog closes either way.
void CCanvasResolutionDlg::accept() {
  m_model.OnOK();
  QDialog::accept();
}

// Returns 0 when there is no channel manager.
int ProgramResolutionChannels::CurrentNumber() const {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  return manager != nullptr ? manager->GetCurrentChannelNumber() : 0;
}

// Gives nothing when the manager or the channel is absent, so callers can tell that from real
// settings.
std::optional<IResolutionChannels::Values> ProgramResolutionChannels::Get(int number) const {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  CFrameBufferMgr::ChannelPtr channel = manager != nullptr ? manager->GetChannel(number) : nullptr;
  if (!channel) return std::nullopt;
  Values values;
  values.raster = ToVideo(channel->GetRaster());
  values.importAspect = channel->GetImportAspectSetting();
  {
    // The lock covers the map lookup only and is released before the channel is asked for its
    // antialias settings.
    std::lock_guard<std::mutex> lock(g_autoStandardsLock);
    const auto found = AutoStandardsModes().find(number);
    values.autoStandards = found != AutoStandardsModes().end() ? found->second : -1;
  }
  values.antialias = channel->IsAntialiasActive();
  values.antialiasMode = channel->GetAntialiasIndex();
  return values;
}

// An absent channel is named as standard definition: 3 without a channel gives "FB3 (SD)".
std::string ProgramResolutionChannels::DisplayName(int number) const {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  CFrameBufferMgr::ChannelPtr channel = manager != nullptr ? manager->GetChannel(number) : nullptr;
  const bool hd = channel && channel->IsHighDefinition();
  return "FB" + std::to_string(number) + (hd ? " (HD)" : " (SD)");
}

namespace {
// Upper limit and step of the wait in SetRaster: at most 200 sleeps of 10 ms.
constexpr int kPlayEndWaitMs = 2000;
constexpr int kPlayEndStepMs = 10;
}  // namespace

// Stores the raster and, for a memory board, also moves the output to the video standard of that
// size. The order is fixed: take the output off air, wait for its play to end, change the
// standard, then drop the old off-screen context.
void ProgramResolutionChannels::SetRaster(int number, const VideoResolution& raster) {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  auto channel = manager != nullptr ? manager->GetChannel(number) : nullptr;
  if (!channel) return;
  // Done before the board kind is looked at, so each kind of board gets the raster, even if no
  // standard fits it.
  channel->SetRaster(ToScene(raster));
  // The memory output stands in for a board set to the standard chosen: its frames take the standard's
  // size. What it plays goes off air first, as nothing may draw into frames of the old size.
  if (channel->GetBoardKind() != kBoardKindMemory) return;
  for (int32_t standard = 0; standard < kVideoStandardCount; ++standard) {
    // Standards are compared by width and height alone, not by frame rate, and the lowest-numbered
    // match is taken. If none matches, the loop ends and the standard stays as it was.
    SIZE size{};
    if (!CFrameBuffer::GetVideoStandardSize(standard, &size) || size.cx != raster.width || size.cy != raster.height)
      continue;
    // Already in the right standard, so the output is not erased for nothing.
    if (standard == channel->GetVideoStandard()) return;
    channel->Erase();
    // The output's play cycle holds the channel's off-screen context until it has ended; a play that
    // does not end keeps the old standard.
    CSceneManager* output = channel->GetOutputSceneManager();
    // Blocks the calling thread while it polls, and ends early as soon as the play stops or when
    // there is no output scene manager.
    for (int waited = 0; output != nullptr && output->IsPlaying() && waited < kPlayEndWaitMs; waited += kPlayEndStepMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(kPlayEndStepMs));
    // Asked again because the loop also ends when the time runs out.
    if (output != nullptr && output->IsPlaying()) return;
    channel->SetVideoStandard(standard);
    channel->ReleaseNonDisplayContext();  // made again in the new size when next needed
    return;
  }
}

void ProgramResolutionChannels::SetAutoStandards(int number, int mode) {
  std::lock_guard<std::mutex> lock(g_autoStandardsLock);
  // Adds the entry or overwrites it; the channel itself need not exist, as the mode is kept only
  // in this map.
  AutoStandardsModes()[number] = mode;
}

// Does nothing when the manager or the channel is absent, as does SetAntialias.
void ProgramResolutionChannels::SetImportAspect(int number, int mode) {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  if (auto channel = manager != nullptr ? manager->GetChannel(number) : nullptr) channel->SetImportAspectSetting(mode);
}

void ProgramResolutionChannels::SetAntialias(int number, bool on, int mode) {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  if (auto channel = manager != nullptr ? manager->GetChannel(number) : nullptr) channel->SetAntialias(on, mode);
}

// Needs an active canvas view with a text window as well as a current channel; if one of them is
// missing, nothing happens.
void ProgramResolutionChannels::SyncDisplayPixelAspect() {
  CFrameBufferMgr* manager = m_manager ? m_manager() : nullptr;
  CMfcglView* view = GetActiveCanvasView();
  CWindow2D* window = view != nullptr ? view->GetCurrentTextWindow() : nullptr;
  CFrameBufferMgr::ChannelPtr channel = manager != nullptr ? manager->GetCurrentChannel() : nullptr;
  if (window != nullptr && channel) window->SyncDisplayPixelAspect(channel->GetNodeChannel());
}

// The mode set for the manager's current channel, or -1 when there is no manager or no mode has
// been stored for that channel.
int ProgramResolutionChannels::CurrentAutoStandards(CFrameBufferMgr* manager) {
  if (manager == nullptr) return -1;
  std::lock_guard<std::mutex> lock(g_autoStandardsLock);
  const auto found = AutoStandardsModes().find(manager->GetCurrentChannelNumber());
  return found != AutoStandardsModes().end() ? found->second : -1;
}

namespace {

std::function<CFrameBufferMgr*()> ChannelManagerOf(CMainFrame* frame) {
  // Asks the frame's callback on every call rather than keeping its result, so a manager that
  // appears or goes away later is noticed. The frame pointer is captured, so the frame must
  // outlive each copy of this function.
  return [frame]() -> CFrameBufferMgr* {
    return frame->Messages().channelManager ? frame->Messages().channelManager() : nullptr;
  };
}

// A new antialias setting reaches the channel's off-screen context, which is made again with it, and
// its board context, which is made again when it was made with the other setting.
void ApplyAntialias(CFrameBufferMgr* manager, int number, const std::function<void(const std::string&)>& showError) {
  CFrameBufferMgr::ChannelPtr channel = manager != nullptr ? manager->GetChannel(number) : nullptr;
  // A channel without a board context is left alone, so neither of its contexts is made again
  // here.
  if (!channel || !channel->HasBoardContext()) return;
  if (!channel->AcquireNonDisplayContext(channel->GetVideoStandard(), true) && showError) {
    showError("Kesto was unable to change the Antialiasing settings for FB" + std::to_string(number) +
              ".\nMost likely, the frame buffer is currently on air.");
  }
  // Reached even when the off-screen context could not be renewed. The manager cannot be null
  // here, since a channel was obtained from it.
  manager->RenewBoardContext(number);
}

// The channels' resolutions are saved and the channel manager follows them.
void TakeNewResolution(CMainFrame& frame, CFrameBufferMgr* manager) {
  // true means save; the channels are written out before the manager is told to follow them.
  SerializeProgramChannelResolutions(frame, true);
  if (manager != nullptr) manager->TakeNewResolution();
}

}  // namespace

// The adapter lives only for this call and reaches the channels through the frame's manager
// callback; save chooses between writing and reading.
bool SerializeProgramChannelResolutions(CMainFrame& frame, bool save, int channel) {
  ProgramResolutionChannels channels(ChannelManagerOf(&frame));
  return SerializeChannelResolutions(channels, save, channel);
}

// Works on the manager given, without going through a frame. Capturing it by reference is enough
// because the adapter ends with the call, and false makes this a load.
bool LoadStoredChannelRaster(CFrameBufferMgr& manager, int channel) {
  ProgramResolutionChannels channels([&manager] { return &manager; });
  return SerializeChannelResolutions(channels, false, channel);
}

// Some callbacks are set unconditionally; those tested first are filled only when empty, so one
// installed earlier stays in force. The callbacks keep pointers to the frame and the parent, so
// both must outlive their use.
void InstallCanvasResolution(CMainFrame& frame, QWidget* parent) {
  CMainFrame* model = &frame;
  auto manager = ChannelManagerOf(model);
  FrameCommandServices& s = frame.Commands();
  s.takeNewResolution = [model, manager] { TakeNewResolution(*model, manager()); };
  if (!s.resetCanvasRaster) {
    s.resetCanvasRaster = [] {
      if (CMfcglView* view = GetActiveCanvasView()) view->ResetRaster(true);
    };
  }
  // showError is read from the frame when the callback runs, so a handler installed after this
  // point is used too.
  s.applyAntialias = [model, manager](int number) { ApplyAntialias(manager(), number, model->Commands().showError); };
  if (!s.hasChannelManager) s.hasChannelManager = [manager] { return manager() != nullptr; };
  s.currentChannelRaster = [manager]() -> std::optional<FrameCommandServices::Resolution> {
    CFrameBufferMgr* channels = manager();
    CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
    if (!channel) return std::nullopt;
    const SceneRaster raster = channel->GetRaster();
    FrameCommandServices::Resolution resolution;
    resolution.size = SIZE{raster.width, raster.height};
    // The cast keeps the fraction: 8 over 9 gives about 0.889, where integer division would give
    // 0. A zero denominator counts as square pixels.
    resolution.pixelAspect = raster.aspectDen != 0 ? double(raster.aspectNum) / raster.aspectDen : 1.0;
    resolution.frameRate = raster.frameRate;
    return resolution;
  };
  s.runCanvasResolution = [model, parent, manager](FrameCommandServices::Resolution& resolution) {
    // The order of these three objects matters: the dialog model uses the channels and the window
    // uses the model, and they are destroyed in reverse.
    ProgramResolutionChannels channels(manager);
    CCanvasResolution dialog(int(resolution.size.cx), int(resolution.size.cy), resolution.pixelAspect,
                             float(resolution.frameRate), model, &channels);
    CCanvasResolutionDlg window(parent, dialog);
    window.exec();
    // The model's Applied() decides, not the value exec returns. On false the caller's resolution
    // is left untouched.
    if (!dialog.Applied()) return false;
    // The result is read back from the edit texts: "1920" gives 1920, and a text that does not
    // begin with a number gives 0.
    resolution.size = SIZE{std::atoi(dialog.WidthText().c_str()), std::atoi(dialog.HeightText().c_str())};
    resolution.pixelAspect = std::atof(dialog.PixelAspectText().c_str());
    resolution.frameRate = std::atof(dialog.FrameRateText().c_str());
    // The model's flags are read from index 1 and the result's are filled from 0, so entries 1 to
    // 4 go to 0 to 3.
    for (size_t i = 0; i < 4; ++i) resolution.antialiasChanged[i] = dialog.AntialiasChanged()[i + 1];
    return true;
  };
  MainFrameServices& services = frame.Services();
  if (!services.channelAutoStandardsMode)
    services.channelAutoStandardsMode = [manager] { return ProgramResolutionChannels::CurrentAutoStandards(manager()); };
  if (!services.channelImportAspectMode) {
    services.channelImportAspectMode = [manager] {
      CFrameBufferMgr* channels = manager();
      CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
      // Without a current channel the answer is -1, the value CurrentAutoStandards also gives when
      // it has nothing to report.
      return channel ? channel->GetImportAspectSetting() : -1;
    };
  }
}

}  // namespace kesto
