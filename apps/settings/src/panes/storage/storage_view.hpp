#pragma once

// The Storage pane's widget tree, built afresh from the model: storage use,
// synced storage, the largest items, the cache clean-up and the storage
// tools.

#include "vesk_ui/widget.hpp"

namespace settings::panes::storage {

class StorageModel;

vesk_ui::WidgetBox build_storage_view(const StorageModel& model);

} // namespace settings::panes::storage
