// The vision overlays over the primitives scene: each picture pixel is the
// scene's pixel and the pixel under the enlarged, moved second copy, half of
// each; night vision shows them green by their brightness, the gas view in
// their own colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/standin/snapshot_scenes.h"
#include "tests/support/test_paths.h"

namespace {

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xffu); }
float Light(uint32_t argb) {
    return 0.299f * Channel(argb, 16) + 0.587f * Channel(argb, 8) + 0.114f * Channel(argb, 0);
}

void Render(const char* name, const RenderMode& mode, standin::SoftwareCanvas* canvas) {
    const snapshot::SceneEntry* scene = snapshot::FindScene(name);
    ASSERT_NE(scene, nullptr) << name;
    EXPECT_EQ(snapshot::RenderScene(*scene, mode, snapshot::ModesOf(*scene), kntest::SourceData(), canvas),
              std::vector<std::string>{});
}

TEST(VisionSnapshot, NightAndGasOverlaysDoubleTheSceneAtKnownPixels) {
    struct Point {
        int x, y;
    };
    struct Case {
        const char* scene;
        float scale, radius;
        bool green;
    };
    const Case cases[] = {
        {"vision_night_overlay", 1.015f, 2.3f, true},
        {"vision_gas_overlay", 1.045f, 17.0f, false},
    };
    for (const snapshot::SceneSize& size : {snapshot::SceneSize{640, 480}, snapshot::SceneSize{1024, 768}}) {
        RenderMode mode;
        mode.m_Width = size.width;
        mode.m_Height = size.height;
        mode.m_BitDepth = 32;
        standin::SoftwareCanvas plain(0, 0);
        Render("primitives", mode, &plain);
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        // Inside the red fill, in the camera view's box, on the backdrop just
        // below the red fill (the second copy brings the fill and glass down).
        const Point points[] = {{30, 30}, {w * 3 / 4, h / 6}, {40, 78}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(w));
            standin::SoftwareCanvas canvas(0, 0);
            Render(c.scene, mode, &canvas);
            ASSERT_EQ(canvas.Width(), size.width);
            for (const Point& p : points) {
                SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
                const uint32_t first = plain.Pixel(p.x, p.y);
                // The second copy: about the middle, moved down by the radius (no turn yet).
                const int sx = static_cast<int>(std::floor(w / 2.0 + (p.x - w / 2.0) / c.scale));
                const int sy = static_cast<int>(std::floor(h / 2.0 + (p.y - h / 2.0 - c.radius) / c.scale));
                const uint32_t second = plain.Pixel(sx, sy);
                const uint32_t got = canvas.Pixel(p.x, p.y);
                if (c.green) {
                    EXPECT_EQ(Channel(got, 16), 0);
                    EXPECT_EQ(Channel(got, 0), 0);
                    EXPECT_NEAR(Channel(got, 8), (Light(first) + Light(second)) / 2.0f, 2.5f);
                } else {
                    for (int shift : {16, 8, 0})
                        EXPECT_NEAR(Channel(got, shift), (Channel(first, shift) + Channel(second, shift)) / 2.0f, 2.0f)
                            << shift;
                }
            }
            // Below the fill the copies differ: the doubling shows.
            const uint32_t below = plain.Pixel(40, 78);
            if (!c.green) {
                EXPECT_GT(Channel(canvas.Pixel(40, 78), 16), Channel(below, 16) + 40);
            }
        }
    }
}

}  // namespace
