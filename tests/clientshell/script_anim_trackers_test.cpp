// Script animation trackers: keyed in the order destructible models are
// read, counted across worlds; bound and unbound by the server's special
// effect; a tracker on the model while bound.
#include <algorithm>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/script_anim_trackers.h"
#include "common/message_ids.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using standin::WorldBool;
using standin::WorldReal;

class ScriptAnimTrackerTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        FXManager::ResetTableForTests();
        ScriptAnimTrackers::ResetKeysForTests();
        Start();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
    }
    void TearDown() override {
        ClientShellTest::TearDown();
        FXManager::ResetTableForTests();
    }
    void Enter(int scripted, int plain) {
        std::vector<standin::WorldFileObject> objects;
        for (int i = 0; i < scripted + plain; ++i)
            objects.push_back({"DestructibleModel",
                               {WorldBool("EnableScriptAnim", i < scripted), WorldReal("SpriteFX", 1, standin::WORLD_PROP_LONG)}});
        core().SetVirtualFile("worlds/anim.dat", standin::BuildWorldFile(objects));
        shell->PreLoadWorld("worlds/anim.dat");
        shell->OnEnterWorld();
    }
    std::vector<int32_t> Keys() {
        std::vector<int32_t> keys;
        for (LinkedListNode* node = List().Records().m_pHead; node; node = node->m_pNext)
            keys.push_back(static_cast<ScriptAnimTracker*>(node->m_pData)->m_Key);
        return keys;
    }
    ScriptAnimTrackers& List() { return *shell->m_pScriptAnimTrackers; }
    void Bind(uint8_t key, ObjectHandle object) {
        auto message = core().NewMessage();
        message->WriteByte(MID_SCRIPT_ANIM_BIND);
        message->WriteByte(key);
        auto reader = core().MakeReader(core().BytesOf(message.get()));
        shell->OnSpecialEffectMessage(object, reader.get());
    }
    ObjectHandle Model() {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        return engine.CreateObject(&record);
    }
    // The trackers the game added to the model (its main one left out).
    std::vector<AnimTracker*> Added(ObjectHandle model) {
        std::vector<AnimTracker*> out;
        for (AnimTracker* tracker : core().Trackers(model)) {
            standin::TrackerInfo info;
            if (core().InspectTracker(tracker, &info) && !info.main) out.push_back(tracker);
        }
        return out;
    }
};

TEST_F(ScriptAnimTrackerTest, KeysFollowTheReadingOrderAndRunOnInTheNextWorld) {
    Enter(3, 1);
    const int32_t first = 0;
    EXPECT_EQ(Keys(), (std::vector<int32_t>{first, first + 1, first + 2}));
    shell->OnExitWorld();
    Enter(1, 0);
    EXPECT_EQ(Keys().back(), first + 3);
}

TEST_F(ScriptAnimTrackerTest, TheServerBindsUnbindsAndBindsAgainByKey) {
    Enter(2, 0);
    const int32_t key = Keys()[1];
    ScriptAnimTracker* record = List().Find(key);
    const ObjectHandle model = Model();

    Bind(static_cast<uint8_t>(key), model);
    ASSERT_EQ(Added(model).size(), 1u);
    AnimTracker* first = Added(model)[0];
    EXPECT_EQ(record->m_pTracker, first);
    standin::TrackerInfo info;
    ASSERT_TRUE(core().InspectTracker(first, &info));
    EXPECT_EQ(info.rate, 1.0f);
    EXPECT_EQ(info.anim, NO_MODEL_ANIM);
    EXPECT_EQ(List().Find(Keys()[0])->m_hModel, nullptr) << "the other record stays unbound";

    Bind(static_cast<uint8_t>(key), nullptr);
    EXPECT_TRUE(Added(model).empty());
    EXPECT_EQ(record->m_hModel, nullptr);
    EXPECT_EQ(record->m_pTracker, nullptr);

    Bind(static_cast<uint8_t>(key), model);
    ASSERT_EQ(Added(model).size(), 1u) << "a fresh tracker";
    shell->OnObjectRemove(model);
    EXPECT_TRUE(Added(model).empty()) << "the object's removal unbinds it";
    EXPECT_EQ(record->m_hModel, nullptr);
}

// Two keys the server bound to one object: the object's removal unbinds
// both, so no record keeps an object that is gone.
TEST_F(ScriptAnimTrackerTest, AnObjectsRemovalUnbindsEveryRecordBoundToIt) {
    Enter(3, 0);
    const ObjectHandle shared = Model(), other = Model();
    Bind(static_cast<uint8_t>(Keys()[0]), shared);
    Bind(static_cast<uint8_t>(Keys()[1]), shared);
    Bind(static_cast<uint8_t>(Keys()[2]), other);
    ASSERT_EQ(Added(shared).size(), 2u);
    shell->OnObjectRemove(shared);
    EXPECT_EQ(List().Find(Keys()[0])->m_hModel, nullptr);
    EXPECT_EQ(List().Find(Keys()[1])->m_hModel, nullptr);
    EXPECT_EQ(List().Find(Keys()[1])->m_pTracker, nullptr);
    EXPECT_EQ(List().Find(Keys()[2])->m_hModel, other) << "another object's record stays bound";
}

// A bound record bound to another object lets go of the first; a record
// freed while bound takes its tracker off the model.
TEST_F(ScriptAnimTrackerTest, RebindingAndClearingLeaveNoTrackerBehind) {
    Enter(1, 0);
    const uint8_t key = static_cast<uint8_t>(Keys()[0]);
    const ObjectHandle a = Model(), b = Model();
    Bind(key, a);
    Bind(key, b);
    EXPECT_TRUE(Added(a).empty());
    EXPECT_EQ(Added(b).size(), 1u);
    List().Clear();
    EXPECT_TRUE(Added(b).empty());
    EXPECT_TRUE(Keys().empty());
}

// The message carries the key in one byte: a key no record has changes
// nothing, and a key past 255 takes no record, so a session of many worlds
// keeps 256 records at most while the count runs on.
TEST_F(ScriptAnimTrackerTest, UnknownKeysBindNothingAndKeysBeyondAByteTakeNoRecord) {
    Enter(2, 0);
    const ObjectHandle model = Model();
    Bind(200, model);
    EXPECT_TRUE(Added(model).empty()) << "no record has key 200 yet";

    for (int world = 1; world < 20; ++world) {
        shell->OnExitWorld();
        Enter(30, 0);
    }
    EXPECT_EQ(ScriptAnimTrackers::NextKey(), 2 + 19 * 30);
    const std::vector<int32_t> keys = Keys();
    ASSERT_EQ(keys.size(), 256u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 255);
    const int32_t last = ScriptAnimTrackers::NextKey() - 1;
    EXPECT_EQ(List().Find(last), nullptr);
    Bind(static_cast<uint8_t>(last & 0xff), model);
    ASSERT_NE(List().Find(last & 0xff), nullptr);
    EXPECT_EQ(List().Find(last & 0xff)->m_hModel, model) << "the byte names the kept record of that key";
    EXPECT_EQ(Added(model).size(), 1u);
}

}  // namespace
