// The Printers page over the seed machine after a search for printers:
// docs/panes/printers.png, -dark.png and -2x.png.

#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printers_pane.hpp"
#include "pictures.hpp"
#include "printers_fixture.hpp"

namespace {

using settings::panes::PrintersPane;

// A reading that finishes needs frames to be taken in and shown, so drawing and waiting alternate
// until neither a reading nor a search runs.
void settle(vesk_ui::testing::Harness& harness)
{
    for (int round = 0; round < 20; ++round) {
        harness.run_until_settled(20);
        // The pane is looked up anew after the frames rather than kept from an earlier round.
        auto found = harness.find_by_type("PrintersPane");
        ASSERT_FALSE(found.empty());
        auto* pane = dynamic_cast<PrintersPane*>(found.front());
        if (!pane->model().refreshing() && !pane->model().discovering())
            return;
        ASSERT_TRUE(pane->model().wait_for_workers(printers_fixture::worker_limit));
    }
}

TEST(PrintersPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures("printers")) {
        settings::testing::AppHarness app([](settings::SettingsApp& a) { a.select_pane(settings::sections::printers); },
                                          picture.options());
        // The page's first reading must end before the click, and the second settle lets the
        // search finish, so the picture shows its results.
        settle(app.harness);
        ASSERT_TRUE(app.harness.click_id(std::string(settings::panes::printer_keys::discover)));
        settle(app.harness);
        picture.write(app.harness);
    }
}

} // namespace
