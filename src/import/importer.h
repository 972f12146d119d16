// Bringing pictures into the open project: one picture laid on the current layer of the current
// page as an undoable step of that page's history, and pictures made into new pages that are
// stored the way a page turn stores them (the layer pictures and their composite as quarter
// files), so that an import of many pages holds only one page's pixels at a time. The main
// thread, except PagesImport::Run.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/color.h"
#include "import/page_sequence.h"
#include "model/editor_context.h"

namespace pomelu::importing {

// Lays `pixels` (a page-sized picture, row 0 at the bottom) on the current layer of the current
// page, above what is drawn there, as one step of the page's history (undo takes it off). False
// when there is no live current page.
bool PlaceOnCurrentLayer(EditorContext& ctx, std::vector<engine::Color32> pixels);

// The picture names of one imported page: one per layer, then the composite's.
struct ImportedPageNames {
  std::vector<std::string> layers;
  std::string composite;
};
// Fresh names for the `index`-th page of an import (main thread: the names are the context's).
ImportedPageNames ClaimImportedPageNames(EditorContext& ctx, size_t index);
// The page the names stand for once written: stored (no scene objects, no pixels), its layer
// `layer` current (main thread).
std::unique_ptr<PageObj> ImportedPage(const ImportedPageNames& names, int layer);

// One import of pages, read and written on a thread of its own (Run) so that the frames never
// wait for the file or the disk: the source is read a picture at a time, each fitted to the page
// and written as a stored page's files (layer `layer` holds it, the other layers are empty, the
// composite is the picture itself) before the next is read. Either every page is written or
// none stays: a source that fails half way, a write that fails, or a cancel takes the files
// already written away again.
//
// Threads: made and read by the main thread; Run on the import's thread, which alone touches
// `made`, `refusal` and `writeFailed` until its end is published (the job's done flag).
struct PagesImport {
  std::filesystem::path source;
  SequenceScan scan;
  std::filesystem::path root;  // the storage root
  std::string project;         // the project folder's name under it (a plain file name)
  int layer = 0, pageW = 0, pageH = 0;
  std::vector<ImportedPageNames> names;  // one per page to make: its count is the limit
  std::atomic<bool> cancel{false};
  std::atomic<size_t> progress{0};  // pages written so far, for the indicator

  size_t made = 0;           // pages written (all of names, or 0)
  std::string refusal;       // the key of why the source could not be read
  bool writeFailed = false;  // a file could not be written

  void Run();
};

}  // namespace pomelu::importing
