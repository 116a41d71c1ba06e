#pragma once
// "Quantel Import" and its "Search By:": a Quantel still store reached over FTP, its volumes and image
// types, its pictures page by page (filtered by title, owner, category and date), a picture's thumbnail
// and header, and the chosen picture imported into the canvas as an image element. The classes keep
// the dialogs' values and do what their buttons do; the program shows them through the runners it
// installs (interchange/ui). Settings live in the profile sections "Quantel" and "Quantel\Search".

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interchange/QuantelFTPFile.h"

namespace kesto {

inline constexpr const char* kQuantelImportCaption = "Quantel Import";
inline constexpr const char* kQuantelSearchCaption = "Search By:";

class CFTPSearchDlg {
public:
  CFTPSearchDlg() : date(std::time(nullptr)) {}
  // IDOK after "OK", IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(CFTPSearchDlg&)>;
  static void SetRunner(Runner runner);

  std::string author, title, category;
  std::time_t date;
  bool dateSet = false;
  // "C&lear": no texts and no date; the saved search ("Quantel\Search") is deleted.
  void OnClear();
};

class CFTPImportDialog {
public:
  static constexpr int kMinListMax = 1, kMaxListMax = 1000;
  // The canvas import of a picture of the store (its file id); none for a dialog without canvas.
  using CanvasImport = std::function<bool(const std::string& fileId)>;
  explicit CFTPImportDialog(CanvasImport import = {});
  ~CFTPImportDialog();
  CFTPImportDialog(const CFTPImportDialog&) = delete;
  CFTPImportDialog& operator=(const CFTPImportDialog&) = delete;
  int DoModal();
  using Runner = std::function<int(CFTPImportDialog&)>;
  static void SetRunner(Runner runner);

  // ---- what the controls show ----
  std::string hostText, userName = "ftp", password;
  std::vector<std::string> hosts;  // the host combo box, sorted
  bool generateVolumeList = false;
  std::vector<std::string> locations;  // the location combo box
  std::string location;
  std::vector<std::string> imageTypes;
  int imageType = 0;  // position in imageTypes
  int listMax = 15;
  struct Row {
    std::string fileId, title;
  };
  std::vector<Row> pictures;
  int selected = -1;  // the picture selected in the list
  bool showThumbnail = false;
  std::string thumbnailPath;  // the preview's picture file; empty for none
  std::string status;
  bool saveSettings = true;
  int ListStart() const { return m_listStart; }
  int VolumeNumber() const { return m_volume; }
  const QuantelFilterParms& Filter() const { return m_filter; }

  void OnInitDialog();
  // A host chosen or the user name changed: the connection is dropped.
  void OnHostChanged(const std::string& text);
  bool Connect();
  void Disconnect();
  // "&Connect": drops the connection and connects again.
  bool OnConnect();
  bool ListVolumes();
  bool SelectVolume();
  bool ListPictures();
  bool OnNextSet();
  bool OnPrevSet();
  // "&Search...": true when the filter was replaced.
  bool OnSearch();
  // The selection or "Show &Thumbnail" changed.
  bool ShowThumbnail();
  // The header's lines of a picture of the list; empty when the store gives none.
  std::vector<std::string> HeaderLines(int row);
  // "&Import": true when the picture came into the canvas. The dialog closes either way.
  bool OnOK();
  // "Close".
  void OnCancel();
  void SaveSettings();

private:
  std::string AddressOf(const std::string& host) const;
  int ImageKind() const;
  void Refuse(const char* caption);
  void ClearThumbnail();

  CanvasImport m_import;
  std::unique_ptr<CQuantelFTPFile> m_connection;
  std::map<std::string, std::string> m_addresses;
  std::string m_summary;
  QuantelFilterParms m_filter;
  int m_listStart = -1;
  int m_volume = 0;
};

}  // namespace kesto
