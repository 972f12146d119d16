// Bringing pictures into the open project: one picture laid on the current layer of the current
// page as an undoable step of that page's history, and pictures made into new pages that are
// stored the way a page turn stores them (the layer pictures and their composite as quarter
// files), so that an import of many pages holds only one page's pixels at a time. Main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/base/color.h"
#include "model/editor_context.h"

namespace pomelu::importing {

// Lays `pixels` (a page-sized picture, row 0 at the bottom) on the current layer of the current
// page, above what is drawn there, as one step of the page's history (undo takes it off). False
// when there is no live current page.
bool PlaceOnCurrentLayer(EditorContext& ctx, std::vector<engine::Color32> pixels);

// Writes one new page into `folder` whose layer `layer` holds `pixels` (page-sized) and whose
// other layers are empty, under fresh picture names; the page is returned stored (no scene
// objects, no pixels). Nothing when a file cannot be written (`ec` tells), and the files already
// written for it are taken away again.
std::unique_ptr<PageObj> WriteStoredPage(EditorContext& ctx, const std::filesystem::path& folder,
                                         int layer, const std::vector<engine::Color32>& pixels,
                                         std::error_code& ec);

// Takes away the picture files of pages written by WriteStoredPage that are not kept.
void RemoveStoredPage(const std::filesystem::path& folder, const PageObj& page);

}  // namespace pomelu::importing
