// Tiled pictures: the tile grid and its names, placing and clipping the
// tiles, colour, drawing and a tile that fails to load.
#include <string>
#include <vector>

#include "clientshell/tiled_bitmap.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks how a picture is split into 256-pixel tiles, how the tiles are clipped into quads, and
// which engine calls draw them. The fixture binds the engine and loads a 640 by 480 picture before
// each test, so the tests begin with six live tiles. Load builds the grid and textures, Place and
// SetColour fill the quads, and Draw sends them out. Results are read from the picture's getters
// and from the engine's texture count, draw log and error list.
class TiledBitmapTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        ASSERT_EQ(picture.Load(640, 480, "interface/title/s_"), 1);
    }
    void TearDown() override {
        picture.Unload();  // while the engine is bound
        BoundEngineTest::TearDown();
    }
    TiledBitmap picture;
};

// The grid rounds up to whole tiles and splits the excess evenly: 3 tiles span 768, so (768 - 640)
// / 2 gives a margin of 64; 2 span 512, so (512 - 480) / 2 gives 16.
TEST_F(TiledBitmapTest, APictureOf640By480HasSixTilesCentredOnIt) {
    EXPECT_EQ(picture.GetTilesAcross(), 3);
    EXPECT_EQ(picture.GetTilesDown(), 2);
    EXPECT_EQ(picture.GetMarginX(), 64);
    EXPECT_EQ(picture.GetMarginY(), 16);
    ASSERT_EQ(picture.GetTileCount(), 6);
    // Tile indices start at 0, but the file names count from 01.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(engine.TextureName(picture.GetTexture(k)), "interface/title/s_0" + std::to_string(k + 1) + ".dtx");

    // Loading again replaces the tiles; unloading releases them all.
    ASSERT_EQ(picture.Load(1024, 768, "interface/title/"), 1);
    EXPECT_EQ(picture.GetTileCount(), 12);
    EXPECT_EQ(picture.GetMarginX(), 0);
    // Twelve, not eighteen: the six textures of the first load must be released by the second.
    EXPECT_EQ(engine.LiveTextureCount(), 12u);
    picture.Unload();
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    // With no tiles left, Place and SetColour return 0 instead of touching quads.
    EXPECT_EQ(picture.Place(Rect{0, 0, 640, 480}, Rect{0, 0, 640, 480}), 0);
    EXPECT_EQ(picture.SetColour(0xffffffffu), 0);

    // A null prefix loads nothing; a picture without pixels has no tiles.
    EXPECT_EQ(picture.Load(640, 480, nullptr), 0);
    EXPECT_EQ(picture.Load(0, 480, "x"), 1);
    EXPECT_EQ(picture.GetTileCount(), 0);
    // A negative width counts as no pixels, so a result of 1 does not promise that there are
    // tiles.
    EXPECT_EQ(picture.Load(-300, 480, "x"), 1);
    EXPECT_EQ(picture.GetTileCount(), 0);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
}

TEST_F(TiledBitmapTest, TilesAreCutToTheClipWithTheirTextureCoordinates) {
    struct Case {
        Rect clip;
        int tile;
        // Visible edges lie half a pixel up and left of the whole-pixel position: tile 0 ends at
        // -64 + 256 = 192, expected as 191.5.
        float x0, y0, x1, y1;  // top-left and bottom-right corners
        // Texture coordinates are the cut measured in tile widths: 64 / 256 = 0.25 on the left of
        // tile 0, and (640 - 448) / 256 = 0.75 on the right of tile 2.
        float u0, v0, u1, v1;
    };
    const Rect full{0, 0, 640, 480};
    const std::vector<Case> cases = {
        // The first tile covers x -64 to 191: 64 pixels and the top 16 rows cut.
        {full, 0, -0.5f, -0.5f, 191.5f, 239.5f, 0.25f, 0.0625f, 1.0f, 1.0f},
        {full, 2, 447.5f, -0.5f, 639.5f, 239.5f, 0.0f, 0.0625f, 0.75f, 1.0f},
        {full, 4, 191.5f, 239.5f, 447.5f, 479.5f, 0.0f, 0.0f, 1.0f, 0.9375f},
        // Its left 128 pixels outside the clip: u 0.5, corners at the clip edge - 0.5.
        {Rect{64, 0, 576, 480}, 0, 63.5f, -0.5f, 191.5f, 239.5f, 0.5f, 0.0625f, 1.0f, 1.0f},
        // Entirely outside: an empty quad at the tile's top-left.
        {Rect{0, 0, 100, 100}, 2, 448.0f, -16.0f, 448.0f, -16.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {Rect{0, 0, 100, 100}, 3, -64.0f, 240.0f, -64.0f, 240.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        // An empty clip shows nothing.
        {Rect{10, 10, 0, 50}, 0, -64.0f, -16.0f, -64.0f, -16.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clip " << c.clip.x << "," << c.clip.w << " tile " << c.tile);
        // The same loaded tiles are placed again for each case, so a cut from an earlier clip must
        // not carry over. Place returns 1 even when the clip hides everything.
        ASSERT_EQ(picture.Place(full, c.clip), 1);
        const DrawQuad& q = picture.GetQuad(c.tile);
        // Corners: top-left, bottom-left, bottom-right, top-right.
        const float expected[4][4] = {{c.x0, c.y0, c.u0, c.v0},
                                      {c.x0, c.y1, c.u0, c.v1},
                                      {c.x1, c.y1, c.u1, c.v1},
                                      {c.x1, c.y0, c.u1, c.v0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(q.v[i].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(q.v[i].y, expected[i][1]) << i;
            EXPECT_FLOAT_EQ(q.v[i].u, expected[i][2]) << i;
            EXPECT_FLOAT_EQ(q.v[i].v, expected[i][3]) << i;
        }
    }
}

TEST_F(TiledBitmapTest, DrawingSetsTheStatesThenEachTileWithItsTexture) {
    ASSERT_EQ(picture.Place(Rect{0, 0, 640, 480}, Rect{0, 0, 640, 480}), 1);
    ASSERT_EQ(picture.SetColour(0x80ffffffu), 1);
    // Drops calls logged during setup, since the log is compared by position from its first entry.
    engine.ClearDrawLog();
    picture.Draw();
    const std::vector<standin::DrawCall> log = engine.DrawLog();
    const std::vector<std::pair<std::string, int64_t>> states = {
        {"SetBlendMode", 2}, {"EndPrimitives", 1},    {"SetTestMode", 0},   {"SetFillMode", 1},
        {"SetCullMode", 0},  {"SetTransformMode", 3}, {"SetColourOp", 0},   {"SetZBufferMode", 0}};
    // Eight state calls, then two calls for each of six tiles. The assertion also keeps the
    // indexing below within the log.
    ASSERT_EQ(log.size(), states.size() + 12);
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(log[i].op, states[i].first);
        EXPECT_EQ(log[i].values, std::vector<int64_t>{states[i].second});
    }
    for (int k = 0; k < 6; ++k) {
        // Tile k's pair starts at 8 + 2k: tile 2 is bound at entry 12 and drawn at entry 13.
        const standin::DrawCall& bind = log[states.size() + 2 * k];
        const standin::DrawCall& quad = log[states.size() + 2 * k + 1];
        EXPECT_EQ(bind.op, "BeginPrimitives");
        EXPECT_EQ(bind.texture, picture.GetTexture(k));
        EXPECT_EQ(quad.op, "DrawPrimQuad");
        ASSERT_EQ(quad.vertices.size(), 4u);
        EXPECT_EQ(quad.vertices[2].x, picture.GetQuad(k).v[2].x);
        for (const DrawVertex& v : quad.vertices) EXPECT_EQ(v.colour, 0x80ffffffu);
    }
}

TEST_F(TiledBitmapTest, AMissingTileIsReportedAndTheOthersStillShow) {
    // The fixture has already loaded this picture, so the failure takes effect only through the
    // Load that follows.
    engine.SetTextureFails("interface/title/s_03.dtx", true);
    ASSERT_EQ(picture.Load(640, 480, "interface/title/s_"), 1);
    // The failed tile keeps its place in the grid with a null texture, so later indices still
    // match their file names.
    EXPECT_EQ(picture.GetTexture(2), nullptr);
    for (int k : {0, 1, 3, 4, 5}) EXPECT_NE(picture.GetTexture(k), nullptr) << k;
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "TiledBitmap::Load: Couldn't load texture \"interface/title/s_03.dtx\"\n");
    engine.ClearDrawLog();
    picture.Draw();
    int nullBinds = 0;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "BeginPrimitives" && !call.texture) ++nullBinds;
    // The missing tile is still bound, with no texture, rather than skipped.
    EXPECT_EQ(nullBinds, 1);
}

}  // namespace
