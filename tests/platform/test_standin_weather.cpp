// The client stand-in's line systems, poly grids and recorded console lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/standin/standin.h"

namespace {

using standin::ClientEngine;

// Only the type is filled in, and the record is a local, so its address is good only while
// CreateObject runs.
ObjectHandle Make(ClientEngine& engine, uint16_t type) {
    ObjectCreateRecord record;
    record.m_ObjectType = type;
    return engine.CreateObject(&record);
}

// The first end's y serves as the line's identity in these tests: it is what Heights and the
// handle walk read back. The second end sits 10 higher.
EngineLine LineAt(float y) {
    EngineLine line;
    line.m_A.m_Pos = Vector3(0, y, 0);
    line.m_B.m_Pos = Vector3(0, y + 10, 0);
    return line;
}

// Reads the order through InspectLines rather than GetNextLine, so the test can hold two separate
// routes to the same expected list.
std::vector<float> Heights(ClientEngine& engine, ObjectHandle system) {
    std::vector<EngineLine> lines;
    engine.InspectLines(system, &lines);
    std::vector<float> out;
    for (const EngineLine& line : lines) out.push_back(line.m_A.m_Pos.y);
    return out;
}

// Lines keep their order through removals in the middle and at both ends; a
// removed line's handle, or one of another system, is refused.
TEST(StandinWeatherTest, LinesAreAddedWalkedChangedAndRemoved) {
    ClientEngine engine;
    const ObjectHandle rain = Make(engine, OBJTYPE_LINE_SYSTEM), other = Make(engine, OBJTYPE_LINE_SYSTEM);
    std::vector<LineHandle> handles;
    // handles[i] belongs to the line at height i, so an index below is also the height to expect.
    for (int i = 0; i < 200; ++i) handles.push_back(engine.AddLine(rain, LineAt(static_cast<float>(i))));
    const LineHandle foreign = engine.AddLine(other, LineAt(-1));
    ASSERT_EQ(engine.RemoveLine(rain, handles[0]), RESULT_OK);
    ASSERT_EQ(engine.RemoveLine(rain, handles[100]), RESULT_OK);
    // This handle is the last of the three to be freed, which the reuse check at the end of the
    // test depends on.
    ASSERT_EQ(engine.RemoveLine(rain, handles[199]), RESULT_OK);
    ASSERT_EQ(engine.SetLine(rain, handles[1], LineAt(500)), RESULT_OK);
    std::vector<float> walked, expected{500.0f};
    // A null handle asks for the first line, and a null result ends the walk.
    for (LineHandle line = engine.GetNextLine(rain, nullptr); line; line = engine.GetNextLine(rain, line)) {
        EngineLine value;
        ASSERT_EQ(engine.GetLine(rain, line, &value), RESULT_OK);
        walked.push_back(value.m_A.m_Pos.y);
    }
    // Heights 2 to 198 without 100 are 196 values. With the leading 500 that makes 197, which is
    // 200 lines less the three removed.
    for (int i = 2; i < 199; ++i)
        if (i != 100) expected.push_back(static_cast<float>(i));
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(Heights(engine, rain), expected);
    EngineLine value;
    // One handle is stale, the other is live but owned by another system. Both must fail alike.
    for (LineHandle bad : {handles[100], foreign}) {
        EXPECT_EQ(engine.GetLine(rain, bad, &value), RESULT_NOT_FOUND);
        EXPECT_EQ(engine.SetLine(rain, bad, LineAt(0)), RESULT_NOT_FOUND);
        EXPECT_EQ(engine.RemoveLine(rain, bad), RESULT_NOT_FOUND);
        // A bad handle gives the same null as the end of the list, so a walk that goes on from a
        // removed line simply stops.
        EXPECT_EQ(engine.GetNextLine(rain, bad), nullptr);
    }
    EXPECT_EQ(Heights(engine, other), std::vector<float>{-1.0f});
    // A freed entry is taken again by the next line.
    EXPECT_EQ(engine.AddLine(rain, LineAt(7)), handles[199]);
}

TEST(StandinWeatherTest, PolyGridsTakeSizesWithinTheirLimits) {
    ClientEngine engine;
    const ObjectHandle grid = Make(engine, OBJTYPE_POLY_GRID);
    PolyGridData data;
    // Until a size has been set there is no grid data to hand out.
    EXPECT_EQ(engine.GetPolyGridData(grid, &data), RESULT_ERROR);
    struct Case {
        uint32_t columns, rows;
        EngineResult result;
    };
    // The order matters: the refused sizes come first and 20 by 10 comes last, so that is the size
    // the checks below find.
    for (const Case& c : {Case{0, 5, RESULT_BAD_PARAMS}, Case{5, 1025, RESULT_BAD_PARAMS}, Case{1, 1, RESULT_OK},
                          Case{20, 10, RESULT_OK}}) {
        EXPECT_EQ(engine.SetPolyGridSize(grid, c.columns, c.rows, 0), c.result) << c.columns << " " << c.rows;
    }
    ASSERT_EQ(engine.GetPolyGridData(grid, &data), RESULT_OK);
    EXPECT_EQ(data.m_Columns, 20u);
    EXPECT_EQ(data.m_Rows, 10u);
    // A 20 by 10 grid has 200 points, so 199 is the last index. The values are written straight
    // through the returned pointers and must show up in InspectPolyGrid with no further call.
    data.m_pHeights[199] = -5;
    data.m_pShades[0] = 200;
    // The last float of the table: entry 255 of 256, four floats each, gives index 1023.
    data.m_pColourTable[255 * 4 + 3] = 0.5f;
    ASSERT_EQ(engine.SetPolyGridTexture(grid, "textures/water.dtx"), RESULT_OK);
    ClientEngine::PolyGridInfo info;
    ASSERT_TRUE(engine.InspectPolyGrid(grid, &info));
    EXPECT_EQ(info.heights[199], -5);
    EXPECT_EQ(info.shades[0], 200);
    EXPECT_EQ(info.colourTable[255 * 4 + 3], 0.5f);
    EXPECT_EQ(info.texture, "textures/water.dtx");
}

// Every line run is kept, the newest 4096 of an endless stream.
TEST(StandinWeatherTest, ConsoleLinesRunAreRecorded) {
    ClientEngine engine;
    // Cleared first so that the count below does not depend on lines recorded earlier.
    engine.ClearConsoleRuns();
    for (int i = 0; i < 5000; ++i) engine.RunConsoleString(("set v " + std::to_string(i)).c_str());
    const std::vector<std::string> runs = engine.ConsoleRuns();
    ASSERT_EQ(runs.size(), 4096u);
    // 5000 runs less the 4096 kept drops numbers 0 to 903, so 904 is the oldest left.
    EXPECT_EQ(runs.front(), "set v 904");
    EXPECT_EQ(runs.back(), "set v 4999");
    // A null line is still recorded, as an empty one.
    engine.RunConsoleString(nullptr);
    EXPECT_EQ(engine.ConsoleRuns().back(), "");
}

}  // namespace
