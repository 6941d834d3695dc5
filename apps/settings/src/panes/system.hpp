#pragma once

// The System panes as the application builds them today.
// FIXME: the Power, Storage and Updates panes' own work
// (profiles and suspend, the storage scan, update checks, and
// performing their commands) and the Device Privacy & Security and About
// pages replace these placeholders.

#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class PowerPane final : public DeviceLocalPane<PowerPane> {
public:
    static PowerPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "PowerPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

class StoragePane final : public DeviceLocalPane<StoragePane> {
public:
    static StoragePane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "StoragePane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

class UpdatesPane final : public DeviceLocalPane<UpdatesPane> {
public:
    static UpdatesPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "UpdatesPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

namespace permissions {
// The Device Privacy & Security page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace permissions

namespace about {
// The About page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace about

} // namespace settings::panes
