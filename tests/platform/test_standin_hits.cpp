// Node hit boxes, addressed sends, effects at a position, teleport flags,
// debugger output and the three vector forms of the stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/standin/standin.h"
#include "tests/support/recording_os.h"
#include "tests/support/test_values.h"

namespace {

using standin::Core;
using standin::ServerEngine;

constexpr float kPi = 3.14159265358979323846f;
const char* const kModel = "models/target.abc";

// A body of two stacked boxes on an object at (100, 0, 0).
class NodeHitTest : public ::testing::Test {
protected:
    // The node list goes in before the boxes, so "head" already has index 1 when its box names it.
    // The object at x 100 moves both boxes: in the world the torso spans x 90 to 110, y 0 to 40
    // and z -5 to 5, the head x 96 to 104, y 40 to 50 and z -4 to 4.
    void SetUp() override {
        core.SetModelNodes(kModel, {"root", "head"});
        core.SetModelNodeBoxes(kModel, {{"torso", {-10, 0, -5}, {10, 40, 5}, 0},
                                        {"head", {-4, 40, -4}, {4, 50, 4}, 1, 41}});
        ObjectCreateRecord record;
        record.m_Pos = Vector3(100, 0, 0);
        std::strcpy(record.m_Filename, kModel);
        target = core.CreatePlainObject(record);
    }

    std::string NodeName(ModelNode node) {
        char name[32];
        return engine.GetModelNodeName(target, node, name, sizeof(name)) == RESULT_OK ? name : "?";
    }

    // Writes into the shared hits array, so look at the hits before asking again. The capacity
    // must not exceed the array's 16 entries. The first test reads the fixed flags value 14 back
    // from the core.
    uint32_t Test(const Vector3& from, const Vector3& to, uint32_t capacity = 8) {
        return engine.IntersectModelNodes(target, from, to, 14, hits, capacity);
    }

    ServerEngine engine;
    // Bound to the engine's own core, so engine has to stay declared above it.
    Core& core = engine.GetCore();
    ObjectHandle target = nullptr;
    ModelNodeHit hits[16];
};

using kntest::ExpectNear;

struct ExpectedHit {
    const char* node;
    Vector3 point;
    Vector3 normal;
};

struct SegmentCase {
    const char* name;
    Vector3 from, to;
    std::vector<ExpectedHit> hits;
};

TEST_F(NodeHitTest, SegmentsGiveOrderedEntryAndExitHits) {
    // Each box crossed gives an entry and an exit with the outward normal of its face, listed
    // along the segment. A segment that begins or stops inside a box loses the crossing that lies
    // beyond its end, and one that stops at z -6 is one unit short of the torso.
    const std::vector<SegmentCase> cases = {
        {"through the torso", {100, 20, -100}, {100, 20, 100},
         {{"torso", {100, 20, -5}, {0, 0, -1}}, {"torso", {100, 20, 5}, {0, 0, 1}}}},
        {"back to front", {100, 20, 100}, {100, 20, -100},
         {{"torso", {100, 20, 5}, {0, 0, 1}}, {"torso", {100, 20, -5}, {0, 0, -1}}}},
        // Where the head ends the torso begins: the head's exit comes first.
        {"down through head and torso", {100, 100, 0}, {100, -10, 0},
         {{"head", {100, 50, 0}, {0, 1, 0}},
          {"head", {100, 40, 0}, {0, -1, 0}},
          {"torso", {100, 40, 0}, {0, 1, 0}},
          {"torso", {100, 0, 0}, {0, -1, 0}}}},
        {"starting inside: an exit only", {100, 20, 0}, {100, 20, 100}, {{"torso", {100, 20, 5}, {0, 0, 1}}}},
        {"ending inside: an entry only", {100, 20, -100}, {100, 20, 0}, {{"torso", {100, 20, -5}, {0, 0, -1}}}},
        {"beside the body", {120, 20, -100}, {120, 20, 100}, {}},
        {"short of the body", {100, 20, -100}, {100, 20, -6}, {}},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be fatal: the loop below would otherwise read entries this query did not fill.
        ASSERT_EQ(Test(c.from, c.to), c.hits.size());
        for (size_t i = 0; i < c.hits.size(); ++i) {
            EXPECT_EQ(hits[i].m_Order, i);
            EXPECT_EQ(NodeName(hits[i].m_hNode), c.hits[i].node) << i;
            ExpectNear(hits[i].m_Point, c.hits[i].point);
            ExpectNear(hits[i].m_Normal, c.hits[i].normal);
        }
    }
    EXPECT_EQ(core.LastModelNodeFlags(), 14u);
    // Misses count as queries too: seven cases give seven, though two of them hit nothing.
    EXPECT_EQ(core.ModelNodeTests(), static_cast<int>(cases.size()));
}

TEST_F(NodeHitTest, FacePositionLayoutAndSurfaceComeWithEachHit) {
    // A z face: u across x, v up y. The head has layout 1 and surface 41.
    ASSERT_EQ(Test({105, 30, -100}, {105, 30, 100}), 2u);
    EXPECT_FLOAT_EQ(hits[0].m_U, 0.75f);
    EXPECT_FLOAT_EQ(hits[0].m_V, 0.75f);
    EXPECT_EQ(hits[0].m_Layout, 0);
    EXPECT_EQ(hits[0].m_Surface, 0u);
    // A y face from above: u across x, v across z.
    ASSERT_EQ(Test({102, 60, -2}, {102, 45, -2}), 1u);
    EXPECT_FLOAT_EQ(hits[0].m_U, 0.75f);
    EXPECT_FLOAT_EQ(hits[0].m_V, 0.25f);
    EXPECT_EQ(hits[0].m_Layout, 1);
    EXPECT_EQ(hits[0].m_Surface, 41u);
    // The boxes' node joined the model's node list; a named one kept its index.
    ModelNode node = NO_MODEL_NODE;
    EXPECT_EQ(engine.Model()->FindNode(target, "head", &node), RESULT_OK);
    EXPECT_EQ(node, 1u);
    EXPECT_EQ(hits[0].m_hNode, 1u);
}

TEST_F(NodeHitTest, TheObjectsRotationTurnsTheBoxes) {
    Rotation quarter;
    engine.Math()->SetupEuler(&quarter, 0, kPi / 2, 0);
    engine.SetObjectRotation(target, quarter);
    // The torso's 5-unit depth now lies along x.
    ASSERT_EQ(Test({0, 20, 0}, {200, 20, 0}), 2u);
    // The turn puts the torso's faces at x 100 - 5 and 100 + 5 instead of 90 and 110. The
    // comparisons allow a small error because kPi / 2 is rounded, so the turned faces need not lie
    // exactly there.
    EXPECT_NEAR(hits[0].m_Point.x, 95.0f, 1e-3f);
    EXPECT_NEAR(hits[0].m_Normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hits[1].m_Point.x, 105.0f, 1e-3f);
    EXPECT_NEAR(hits[1].m_Normal.x, 1.0f, 1e-5f);
}

TEST_F(NodeHitTest, TheNearestHitsFillTheCapacity) {
    std::vector<standin::ModelNodeBox> row;
    // Adds the boxes farthest first: n5 covers z 50 to 54, and n0, added last, z 0 to 4. Results
    // in the list's order would begin with n5, so the checks below prove sorting by distance.
    for (int i = 0; i < 6; ++i)
        row.push_back({"n" + std::to_string(5 - i), {-2, -2, 10.0f * (5 - i)}, {2, 2, 10.0f * (5 - i) + 4}, 0});
    core.SetModelNodeBoxes(kModel, row);
    // Six boxes give 12 crossings but only 8 fit, so the entries and exits of n0 to n3 are kept
    // and i / 2 names the box: hits 6 and 7 belong to n3.
    ASSERT_EQ(Test({100, 0, -10}, {100, 0, 100}), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hits[i].m_Order, i);
        EXPECT_EQ(NodeName(hits[i].m_hNode), "n" + std::to_string(i / 2));
    }
    EXPECT_EQ(Test({100, 0, -10}, {100, 0, 100}, 16), 12u);
    EXPECT_EQ(Test({100, 0, -10}, {100, 0, 100}, 1), 1u);
    EXPECT_EQ(NodeName(hits[0].m_hNode), "n0");
}

TEST_F(NodeHitTest, BadQueriesHitNothing) {
    const float nan = std::nanf("");
    // Each query spoils one thing in a segment that would otherwise meet the torso: a coordinate,
    // the length, the room for results, the buffer, and last the object itself.
    EXPECT_EQ(Test({nan, 20, -100}, {100, 20, 100}), 0u);
    EXPECT_EQ(Test({100, 20, -100}, {100, INFINITY, 100}), 0u);
    EXPECT_EQ(Test({100, 20, 0}, {100, 20, 0}), 0u);
    EXPECT_EQ(Test({100, 20, -100}, {100, 20, 100}, 0), 0u);
    EXPECT_EQ(engine.IntersectModelNodes(target, {100, 20, -100}, {100, 20, 100}, 8, nullptr, 8), 0u);
    engine.RemoveObject(target);
    core.FlushRemovals();
    EXPECT_EQ(Test({100, 20, -100}, {100, 20, 100}), 0u);
}

// Who a send reaches, by client and flags.
TEST(SendAddressing, NamedClientsAndTheExceptFlags) {
    ServerEngine engine;
    Core& core = engine.GetCore();
    const ClientHandle a = engine.AddClient(1, "a");
    const ClientHandle b = engine.AddClient(2, "b");
    const ClientHandle c = engine.AddClient(3, "c");
    const ClientHandle gone = engine.AddClient(4, "gone");
    engine.RemoveClient(gone);

    struct Case {
        ClientHandle client;
        uint32_t flags;
        std::vector<ClientHandle> reached;
    };
    // Bit 0x20 of the flags turns the address round: 33, 34 and 161 (0x21, 0x22, 0xA1) have it and
    // reach everyone but the named client, while 1 and 0x81 reach that client alone. A null client
    // means everyone in both senses. A departed one gets no direct send and excludes nobody, so
    // {gone, 33} reaches a, b and c.
    const std::vector<Case> cases = {
        {a, 1, {a}},          {a, 0x81, {a}},       {a, 129, {a}},        {a, 33, {b, c}},
        {b, 34, {a, c}},      {c, 161, {a, b}},     {nullptr, 1, {a, b, c}}, {nullptr, 33, {a, b, c}},
        {gone, 1, {}},        {gone, 33, {a, b, c}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Both ways of sending must reach the same clients: index 0 is the message ended with
        // EndMessageFlags, index 1 the one given to SendToClient. Clearing first keeps these two
        // indices right for every case.
        core.ClearSentMessages();
        EngineMessage* m = engine.StartMessage(cases[i].client, 32);
        engine.EndMessageFlags(m, cases[i].flags);
        EngineMessage* created = nullptr;
        engine.Common()->CreateMessage(&created);
        engine.SendToClient(created, 33, cases[i].client, cases[i].flags);
        // A message from CreateMessage is still the caller's after sending and is released here;
        // one from StartMessage is given up by EndMessageFlags.
        created->Release();
        ASSERT_EQ(core.SentMessages().size(), 2u);
        EXPECT_EQ(core.SentMessages()[0].recipients, cases[i].reached);
        EXPECT_EQ(core.SentMessages()[1].recipients, cases[i].reached);
    }
    core.ClearSentMessages();
    engine.EndMessageFlags(engine.StartMessage(a, 32), 1);
    engine.EndMessageFlags(engine.StartMessage(a, 33), 33);
    EXPECT_EQ(core.SentTo(a, 32).size(), 1u);
    EXPECT_EQ(core.SentTo(a, 33).size(), 0u);
    EXPECT_EQ(core.SentTo(b, 33).size(), 1u);
    EXPECT_EQ(core.SentTo(b, 32).size(), 0u);
}

// Released messages are reused: each comes back empty and unaddressed.
TEST(SendAddressing, ReusedMessagesStartCleanAndRecordingCanBeTurnedOff) {
    ServerEngine engine;
    Core& core = engine.GetCore();
    const ClientHandle a = engine.AddClient(1, "a");
    // The byte written is the round number, so leftovers would show: had round 1's byte survived,
    // round 2 would read 1 where 0 is expected, and the size would not be 0.
    for (int round = 0; round < 3; ++round) {
        EngineMessage* m = nullptr;
        ASSERT_EQ(engine.Common()->CreateMessage(&m), RESULT_OK);
        EXPECT_EQ(m->GetSize(), 0u);
        EXPECT_EQ(m->ReadByte(), 0);
        EXPECT_TRUE(m->IsOverrun());
        m->ResetRead();
        m->WriteByte(static_cast<uint8_t>(round));
        EXPECT_NE(engine.EndMessage(m), RESULT_OK);  // not a started message
        engine.SendToClient(m, 7, a, 1);
        m->Release();
        EngineMessage* started = engine.StartMessage(nullptr, 8);
        EXPECT_EQ(started->GetSize(), 0u);
        started->WriteWord(static_cast<uint16_t>(round));
        engine.EndMessage(started);
    }
    ASSERT_EQ(core.SentMessages().size(), 6u);
    EXPECT_EQ(core.SentMessages()[4].bytes, std::vector<uint8_t>{2});
    // A word goes out low byte first, so 2 becomes {2, 0}. The null client below shows that the
    // address of the send just before, a, did not stick to this message.
    EXPECT_EQ(core.SentMessages()[5].bytes, (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(core.SentMessages()[5].client, nullptr);

    // From here a plain send and an attached effect are ended as usual but leave no record: the
    // count stays at the 6 from the three rounds of two sends.
    core.SetRecording(false);
    engine.EndMessage(engine.StartMessage(a, 9));
    EngineMessage* effect = engine.StartSpecialEffectMessage(core.CreatePlainObject(ObjectCreateRecord()));
    engine.EndMessage(effect);
    EXPECT_EQ(core.SentMessages().size(), 6u);
    EXPECT_TRUE(engine.SpecialEffects().empty());
}

TEST(SpecialEffects, AtAPositionRecordedAndTheMessageStaysTheCallers) {
    ServerEngine engine;
    EngineMessage* m = nullptr;
    ASSERT_EQ(engine.Common()->CreateMessage(&m), RESULT_OK);
    m->WriteByte(183);
    m->WriteByte(4);
    // The record holds the bytes as they were at this call: the 9 written afterwards appears in
    // the second entry only. Sending does not empty the message either, which is why the second
    // entry still starts with 183 and 4.
    EXPECT_EQ(engine.SendSpecialEffectAt(m, {1, 2, 3}, 1), RESULT_OK);
    m->WriteByte(9);  // still the caller's to use and release
    EXPECT_EQ(engine.SendSpecialEffectAt(m, {4, 5, 6}, 0x80), RESULT_OK);
    m->Release();
    EXPECT_EQ(engine.SendSpecialEffectAt(nullptr, {}, 1), RESULT_BAD_PARAMS);

    ASSERT_EQ(engine.EffectsAt().size(), 2u);
    EXPECT_EQ(engine.EffectsAt()[0].pos, Vector3(1, 2, 3));
    EXPECT_EQ(engine.EffectsAt()[0].flags, 1u);
    EXPECT_EQ(engine.EffectsAt()[0].bytes, (std::vector<uint8_t>{183, 4}));
    EXPECT_EQ(engine.EffectsAt()[1].bytes, (std::vector<uint8_t>{183, 4, 9}));
    EXPECT_TRUE(engine.GetCore().SentMessages().empty());

    // An effect attached to an object is listed in SpecialEffects and one at a position in
    // EffectsAt; a single ClearSpecialEffects empties both.
    ObjectHandle object = engine.GetCore().CreatePlainObject(ObjectCreateRecord());
    EngineMessage* attached = engine.StartSpecialEffectMessage(object);
    attached->WriteByte(16);
    engine.EndMessage(attached);
    EXPECT_EQ(engine.SpecialEffects().size(), 1u);
    engine.ClearSpecialEffects();
    EXPECT_TRUE(engine.SpecialEffects().empty());
    EXPECT_TRUE(engine.EffectsAt().empty());
}

TEST(ObjectPlacement, TeleportFlagAndRotationToAreKept) {
    ServerEngine engine;
    Core& core = engine.GetCore();
    ObjectHandle object = core.CreatePlainObject(ObjectCreateRecord());
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(object, &info));
    // -1 means never teleported, which keeps it apart from a teleport made with flag 0.
    EXPECT_EQ(info.teleportFlag, -1);

    EXPECT_EQ(engine.Physics()->TeleportObject(object, {1, 2, 3}, 0), RESULT_OK);
    EXPECT_EQ(engine.Physics()->TeleportObject(object, {4, 5, 6}, 1), RESULT_OK);
    Rotation turned;
    engine.Math()->SetupEuler(&turned, 0, 1.0f, 0);
    EXPECT_EQ(engine.SetObjectRotationTo(object, turned), RESULT_OK);
    // Asked again, because info shows the object as it was at the earlier call. The last
    // teleport's position and flag are kept, while the count covers both.
    ASSERT_TRUE(core.Inspect(object, &info));
    EXPECT_EQ(info.pos, Vector3(4, 5, 6));
    EXPECT_EQ(info.teleportFlag, 1);
    EXPECT_EQ(info.teleportCount, 2);
    EXPECT_EQ(info.rot, turned);
    EXPECT_EQ(info.rotationToCount, 1);

    engine.RemoveObject(object);
    core.FlushRemovals();
    EXPECT_EQ(engine.Physics()->TeleportObject(object, {}, 1), RESULT_ERROR);
    EXPECT_EQ(engine.SetObjectRotationTo(object, turned), RESULT_ERROR);
}

TEST(DebugOutput, LinesReachTheCoreAndTheDebugger) {
    // Declared before the engine and so destroyed after it.
    kntest::RecordingOs os;
    ServerEngine engine;
    engine.DebugOutput("Start %s %d\n", "kill", 7);
    std::string longText(3000, 'x');
    engine.DebugOutput("%s", longText.c_str());  // cut, never overrun
    ASSERT_EQ(engine.GetCore().DebugLines().size(), 2u);
    EXPECT_EQ(engine.GetCore().DebugLines()[0], "Start kill 7\n");
    // 3000 characters are cut to 2047 and still make one entry. The debugger gets the same cut
    // text, since its lines must equal the core's.
    EXPECT_EQ(engine.GetCore().DebugLines()[1].size(), 2047u);
    EXPECT_EQ(os.debugOutput, engine.GetCore().DebugLines());
    EXPECT_TRUE(engine.GetCore().ConsoleLines().empty());
}

// Client payloads that mix the vector forms: each form reads back what its
// write gave, and is three floats on the wire.
TEST(MessageForms, PayloadsMixingTheFormsRoundTrip) {
    enum Form { kPlain, kB, kC, kWord };
    struct Layout {
        const char* name;
        std::vector<Form> fields;
    };
    const std::vector<Layout> layouts = {
        {"weapon fire: C, B", {kC, kB}},
        {"grenade throw: C, plain, word", {kC, kPlain, kWord}},
        {"rolled throw: C, B, word", {kC, kB, kWord}},
    };
    ServerEngine engine;
    // Sample i belongs to field i, so a layout can have at most three vector fields. Plain
    // equality works even for 1e-4f, which binary cannot hold exactly, because the floats come
    // back unchanged.
    const Vector3 samples[3] = {{12.5f, -3.0f, 4096.25f}, {0.0f, -0.6f, 0.8f}, {-1e4f, 1e-4f, 7.0f}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto m = engine.GetCore().NewMessage();
        uint32_t size = 0;
        for (size_t i = 0; i < layout.fields.size(); ++i) {
            switch (layout.fields[i]) {
            // A vector costs 13 bytes: 12 for its floats and one for the kind that tells the forms
            // apart. The layout C, plain, word is therefore 13 + 13 + 2 = 28 bytes.
            case kPlain: engine.WriteVector(m.get(), samples[i]); size += 13; break;
            case kB: engine.WriteVectorB(m.get(), samples[i]); size += 13; break;
            case kC: engine.WriteVectorC(m.get(), samples[i]); size += 13; break;
            case kWord: engine.WriteWord(m.get(), 250); size += 2; break;
            }
        }
        EXPECT_EQ(m->GetSize(), size);
        for (size_t i = 0; i < layout.fields.size(); ++i) {
            switch (layout.fields[i]) {
            case kPlain: EXPECT_EQ(engine.ReadVector(m.get()), samples[i]); break;
            case kB: EXPECT_EQ(engine.ReadVectorB(m.get()), samples[i]); break;
            case kC: EXPECT_EQ(engine.ReadVectorC(m.get()), samples[i]); break;
            case kWord: EXPECT_EQ(engine.ReadWord(m.get()), 250); break;
            }
        }
        EXPECT_FALSE(m->IsOverrun());
    }
    // Each form carries its own kind: a reader using another form overruns
    // and reads nothing further.
    const Layout forms = {"forms", {kPlain, kB, kC}};
    // Tries all nine pairs of writer and reader. The three matching pairs give the vector and then
    // the word 250. In the other six the vector reads as the default one, and the word behind it
    // as 0 although it was written.
    for (size_t written = 0; written < 3; ++written) {
        for (size_t read = 0; read < 3; ++read) {
            auto m = engine.GetCore().NewMessage();
            if (written == 0) engine.WriteVector(m.get(), samples[0]);
            if (written == 1) engine.WriteVectorB(m.get(), samples[0]);
            if (written == 2) engine.WriteVectorC(m.get(), samples[0]);
            engine.WriteWord(m.get(), 250);
            const Vector3 got = read == 0 ? engine.ReadVector(m.get())
                                : read == 1 ? engine.ReadVectorB(m.get())
                                            : engine.ReadVectorC(m.get());
            const uint16_t word = engine.ReadWord(m.get());
            EXPECT_EQ(m->IsOverrun(), written != read) << forms.name << " " << written << " " << read;
            EXPECT_EQ(got, written == read ? samples[0] : Vector3());
            EXPECT_EQ(word, written == read ? 250 : 0);
        }
    }
}

}  // namespace
