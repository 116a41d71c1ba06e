#pragma once
// A playlist document as the program opens one: the document, its view and window, and a grid view
// standing in for the grid widget.
#include "platform/MessageHub.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListDoc.h"
#include "playlist/PlayListView.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto::fuzz {

struct PlayListBench {
  explicit PlayListBench(MessageHub& hub) : doc(new CPlayListDoc(hub)) {
    view = std::make_unique<CPlayListView>(*doc, hub, std::string());
    view->Create();
    view->GetWindow()->Grid().SetView(&grid);
    doc->OnNewDocument();
    view->OnInitialUpdate();
  }
  ~PlayListBench() {
    view.reset();
    doc->Release();
  }
  PlayListBench(const PlayListBench&) = delete;
  PlayListBench& operator=(const PlayListBench&) = delete;
  CPlayListCtrl& Grid() { return view->GetWindow()->Grid(); }

  CPlayListDoc* doc;
  std::unique_ptr<CPlayListView> view;
  testing::FakeGridView grid;
};

}  // namespace kesto::fuzz
