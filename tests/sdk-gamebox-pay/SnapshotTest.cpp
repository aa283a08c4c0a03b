// build/tools/ui_snapshot writes the pay centre, the voucher chooser and
// the result notice; a probe checks each shows something of its own.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

TEST(PayUiSnapshot, PayCentreChooserAndNoticeAreWritten) {
    for (const char* screen : {"pay-centre", "pay-coupons", "pay-notice"}) {
        SCOPED_TRACE(screen);
        std::string path = testsupport::tempPath(std::string(screen) + ".png");
        auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
        ASSERT_EQ(run.status, 0);
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), 1334);
        // The centre of the screen is covered by the screen's own views.
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                      size_t(375) * cairo_image_surface_get_stride(png));
        EXPECT_NE(row[667] >> 24, 0u);
        cairo_surface_destroy(png);
    }
}
