#pragma once

// The Personalisation panes as the application builds them. They take no
// cells: their changes go through the preference action.

#include "panes/accessibility/accessibility_pane.hpp"
#include "panes/appearance/appearance_pane.hpp"
#include "panes/apps_files/personal_apps_pane.hpp"
#include "panes/notifications/notifications_pane.hpp"
