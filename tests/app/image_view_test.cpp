#include "app/camera_view.h"
#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

class ImageViewTest : public AppFixture {};

TEST_F(ImageViewTest, MissingPicturesShowThePlaceholder) {
    start();
    app->view_mode.set(kProcessedImage);
    app->on_view_mode_change();
    EXPECT_EQ(app->canvas->message(), "No image available");
}

}  // namespace
}  // namespace orvelle::testing
