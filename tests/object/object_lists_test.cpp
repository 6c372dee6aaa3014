/*
 * Tests the fixed-capacity lists a running world keeps of its players, bots, NPCs, dropped items,
 * cameras, grenades and decal blocks, and the PtrList container apart from them. The lists are
 * static state shared by the whole process, so the fixture reserves them before a test and frees
 * and reserves them again after it. A typical test fills a list, walks it through the matching
 * Next function into a vector and compares contents and order. Grenades and cameras need more:
 * their classes must be registered with the engine first, and OnWorldStarted then lists the
 * cameras and fills the grenade pool.
 */
#include "object/object_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/log.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/grenade_base.h"
#include "object/ptr_list.h"
#include "object/security_camera.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// A world object with no behaviour of its own, used as a dropped item and as something a camera
// list must pass over.
class Crate : public BaseVirtual {};

using kntest::g_NoProps;
constinit ClassDefinition g_GrenadeClass =
    MakeClassDefinition<GrenadeBase>("GrenadeBase", &g_ClassDef_BaseVirtual, 1, g_NoProps);
constinit ClassDefinition g_CameraClass =
    MakeClassDefinition<SecurityCamera>("SecurityCamera", &g_ClassDef_BaseVirtual, 0, g_NoProps);
constinit ClassDefinition g_CrateClass = MakeClassDefinition<Crate>("KnListsCrate", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// Collects a list by calling next with null for the first entry and then with the entry just
// received, until it returns null. This moves the list's own cursor, so a walk made in the middle
// of another one disturbs it.
template <class T>
std::vector<T*> Walk(const std::function<T*(T*)>& next) {
    std::vector<T*> out;
    // The cap of 400 ends the walk if a broken list loops back on itself. It lies well above the
    // longest list walked here, the 50 grenades, so a sound list is never cut short.
    for (T* object = next(nullptr); object && out.size() < 400; object = next(object)) out.push_back(object);
    return out;
}

std::vector<CharacterBase*> Players() { return Walk<CharacterBase>(ObjectLists::NextPlayer); }
// The lambda is needed because NextBot takes a second, defaulted argument, and a default is lost
// when a function is passed by pointer. NextNpc is wrapped in the same way.
std::vector<CharacterBase*> Bots() { return Walk<CharacterBase>([](CharacterBase* c) { return ObjectLists::NextBot(c); }); }
std::vector<CharacterBase*> Npcs() { return Walk<CharacterBase>([](CharacterBase* c) { return ObjectLists::NextNpc(c); }); }
std::vector<BaseClass*> Dropped() { return Walk<BaseClass>(ObjectLists::NextDroppedObject); }
std::vector<GrenadeBase*> Grenades() { return Walk<GrenadeBase>(ObjectLists::NextGrenade); }
std::vector<SecurityCamera*> Cameras() { return Walk<SecurityCamera>(ObjectLists::NextSecurityCamera); }

// Gives each test a bound engine and empty lists, with helpers to create world objects and to take
// characters and grenades in a known order.
class ObjectListsTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        g_pObjectDLLEngine = &engine;  // objects read their properties through it
        ObjectLists::Reserve();
    }

    // The order matters: Free and Reserve run while the engine pointer is still set, and the base
    // class tears the engine down last.
    void TearDown() override {
        ObjectLists::Free();
        ObjectLists::Reserve();  // forget this test's objects before they go
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    // Left out of SetUp because one test needs a world in which the grenade class is unknown.
    void RegisterWorldClasses() {
        ClassDefinition* classes[] = {&g_GrenadeClass, &g_CameraClass, &g_CrateClass};
        engine.RegisterClasses(classes, 3);
    }

    // The cast is unchecked, so T must be the class registered under className, and
    // RegisterWorldClasses must have run before.
    template <class T>
    T* Create(const char* className) {
        const ObjectHandle handle = engine.CreateWorldObject({className, {}});
        return static_cast<T*>(engine.HandleToObject(handle));
    }

    // Counts an object as removed both when the engine no longer knows it and when it is only
    // marked for removal, so callers need not run a frame in between.
    bool IsRemoved(ObjectHandle object) {
        standin::ObjectInfo info;
        return !core().Inspect(object, &info) || info.removing;
    }

    // Starts a world and takes `count` grenades from the pool.
    std::vector<GrenadeBase*> TakeGrenades(int count) {
        // Registration has to come before the world start, which creates the pool's grenades from
        // the registered class.
        RegisterWorldClasses();
        ObjectLists::OnWorldStarted();
        std::vector<GrenadeBase*> taken;
        for (int i = 0; i < count; ++i) taken.push_back(ObjectLists::AllocGrenade());
        return taken;
    }

    // Returns the first count characters of the fixture's array in index order, so it doubles as
    // input and as the expected walk. The count must not exceed 40.
    std::vector<CharacterBase*> Characters(int count) {
        std::vector<CharacterBase*> out;
        for (int i = 0; i < count; ++i) out.push_back(&m_characters[i]);
        return out;
    }

    // Forty are enough to go past the longest character list, the 36 players, and still leave some
    // that are on no list.
    CharacterBase m_characters[40];
};

TEST_F(ObjectListsTest, PlayerListHoldsThirtySixAndRefusesRepeatsAndNull) {
    for (CharacterBase* c : Characters(36)) EXPECT_TRUE(ObjectLists::AddPlayer(c));
    EXPECT_FALSE(ObjectLists::AddPlayer(&m_characters[36]));  // full
    EXPECT_EQ(Players(), Characters(36));

    // Removing one player makes room, so the refusal of character 7 below can only come from its
    // being listed already, not from a full list.
    ASSERT_TRUE(ObjectLists::RemovePlayer(&m_characters[5]));
    EXPECT_FALSE(ObjectLists::RemovePlayer(&m_characters[5]));
    EXPECT_FALSE(ObjectLists::AddPlayer(&m_characters[7]));  // already listed
    EXPECT_FALSE(ObjectLists::AddPlayer(nullptr));
    EXPECT_TRUE(ObjectLists::AddPlayer(&m_characters[36]));  // the freed node
    EXPECT_EQ(Players().size(), 36u);
    // A reused node joins at the end: the newcomer does not take the place that character 5 had in
    // the order.
    EXPECT_EQ(Players().back(), &m_characters[36]);
}

// One sequence of calls on a fresh list of a, b, c, d, with the position of the character its last
// call should return.
struct CursorCase {
    const char* what;
    std::function<CharacterBase*()> act;
    int expected;  // index into a-d, -1 for null
};

// NextPlayer remembers where the last call stopped. The cases cover a call that continues from
// there, one that names another entry and must be searched for, and changes to the list between
// two calls.
TEST_F(ObjectListsTest, NextPlayerFollowsTheCursorOrSearches) {
    CharacterBase* a = &m_characters[0];
    CharacterBase* b = &m_characters[1];
    CharacterBase* c = &m_characters[2];
    CharacterBase* d = &m_characters[3];
    CharacterBase* stranger = &m_characters[9];
    const CursorCase cases[] = {
        {"first", [] { return ObjectLists::NextPlayer(nullptr); }, 0},
        {"cursor step", [&] { ObjectLists::NextPlayer(nullptr); return ObjectLists::NextPlayer(a); }, 1},
        {"search for another", [&] { ObjectLists::NextPlayer(c); return ObjectLists::NextPlayer(a); }, 1},
        {"after the last", [&] { ObjectLists::NextPlayer(c); return ObjectLists::NextPlayer(d); }, -1},
        {"not listed", [&] { ObjectLists::NextPlayer(nullptr); return ObjectLists::NextPlayer(stranger); }, -1},
        {"removed at the cursor",
         [&] {
             ObjectLists::NextPlayer(a);  // cursor on b
             ObjectLists::RemovePlayer(b);
             // The entry asked about is gone, so the walk ends with null instead of going on to c.
             return ObjectLists::NextPlayer(b);
         },
         -1},
        {"removed before the cursor",
         [&] {
             ObjectLists::NextPlayer(a);
             ObjectLists::RemovePlayer(a);
             // Removing a, behind the cursor, must leave the cursor on b usable, so the answer is
             // c, index 2.
             return ObjectLists::NextPlayer(b);
         },
         2},
        {"nested walk",
         [&] {
             ObjectLists::NextPlayer(nullptr);
             // The inner walk runs the shared cursor to the end of the list. The outer one still
             // gets b after a, because a is then found by searching.
             Players();
             return ObjectLists::NextPlayer(a);
         },
         1},
    };
    CharacterBase* all[] = {a, b, c, d};
    for (const CursorCase& test : cases) {
        // Each case starts from a refilled list, since some remove entries and all of them move
        // the cursor.
        ObjectLists::Reserve();
        for (CharacterBase* character : all) ObjectLists::AddPlayer(character);
        EXPECT_EQ(test.act(), test.expected < 0 ? nullptr : all[test.expected]) << test.what;
    }
    ObjectLists::Reserve();
    EXPECT_EQ(ObjectLists::NextPlayer(nullptr), nullptr);
    EXPECT_EQ(ObjectLists::NextPlayer(a), nullptr);
}

TEST_F(ObjectListsTest, FindPlayerByClientIndex) {
    m_characters[0].m_PlayerIndex = 3;
    m_characters[1].m_PlayerIndex = 7;
    m_characters[2].m_PlayerIndex = 7;
    for (CharacterBase* c : Characters(4)) ObjectLists::AddPlayer(c);  // the fourth has no index (-1)
    // Characters 1 and 2 both have index 7; the one listed first is returned.
    EXPECT_EQ(ObjectLists::FindPlayerByClientIndex(7), &m_characters[1]);
    EXPECT_EQ(ObjectLists::FindPlayerByClientIndex(3), &m_characters[0]);
    // 255 is what -1 becomes in an unsigned byte, so this makes sure the fourth character's unset
    // index is not taken for a match.
    EXPECT_EQ(ObjectLists::FindPlayerByClientIndex(255), nullptr);
    EXPECT_EQ(ObjectLists::FindPlayerByClientIndex(0), nullptr);
}

// Holds the functions of one list, so that bots and NPCs go through the same checks.
struct AiListCase {
    const char* name;
    bool (*add)(CharacterBase*);
    bool (*remove)(CharacterBase*);
    std::vector<CharacterBase*> (*walk)();
};

// Unlike the player list, these report success for a character already listed, but still keep it
// only once.
TEST_F(ObjectListsTest, BotAndNpcListsTakeARepeatOnceAndHoldTwentyFour) {
    const AiListCase cases[] = {
        {"bots", ObjectLists::AddBot, ObjectLists::RemoveBot, Bots},
        {"npcs", ObjectLists::AddNpc, ObjectLists::RemoveNpc, Npcs},
    };
    for (const AiListCase& test : cases) {
        ObjectLists::Reserve();
        EXPECT_TRUE(test.add(&m_characters[0])) << test.name;
        EXPECT_TRUE(test.add(&m_characters[0])) << test.name;
        EXPECT_EQ(test.walk(), Characters(1)) << test.name;
        // Character 0 is listed already, so this adds 23 new ones and brings the list to exactly
        // 24.
        for (CharacterBase* c : Characters(24)) EXPECT_TRUE(test.add(c)) << test.name;
        EXPECT_FALSE(test.add(&m_characters[24])) << test.name;
        EXPECT_TRUE(test.add(&m_characters[3])) << test.name;  // listed: still a success when full
        EXPECT_EQ(test.walk(), Characters(24)) << test.name;
        EXPECT_TRUE(test.remove(&m_characters[0])) << test.name;
        EXPECT_FALSE(test.remove(&m_characters[0])) << test.name;
        EXPECT_FALSE(test.add(nullptr)) << test.name;
    }
    // The Reserve at the start of the NPC round emptied the bot list too, so this character is no
    // longer found in it.
    EXPECT_EQ(ObjectLists::NextBot(&m_characters[1], true), nullptr);  // not a bot now
    for (CharacterBase* c : Characters(3)) ObjectLists::AddBot(c);
    ObjectLists::NextBot(nullptr);
    EXPECT_EQ(ObjectLists::NextBot(&m_characters[0], true), &m_characters[1]);
    ObjectLists::ClearBots();
    EXPECT_EQ(Bots(), std::vector<CharacterBase*>{});
    // Taking 24 again shows that ClearBots gave back every node and did not merely hide the
    // entries.
    for (CharacterBase* c : Characters(24)) EXPECT_TRUE(ObjectLists::AddBot(c));
}

// The list holds 15. One more is accepted by evicting the oldest, whose object is removed from the
// world as well as from the list.
TEST_F(ObjectListsTest, SixteenthDroppedItemRemovesTheOldestFromTheWorld) {
    RegisterWorldClasses();
    std::vector<BaseClass*> items;
    for (int i = 0; i < 17; ++i) items.push_back(Create<Crate>("KnListsCrate"));
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(ObjectLists::AddDroppedObject(items[i]));
    EXPECT_FALSE(IsRemoved(items[0]->m_hObject));

    EXPECT_TRUE(ObjectLists::AddDroppedObject(items[15]));
    EXPECT_TRUE(IsRemoved(items[0]->m_hObject));
    EXPECT_FALSE(IsRemoved(items[1]->m_hObject));
    // Items 1 to 15 remain in the order they were added: item 0 went out and item 15 came in at
    // the end.
    EXPECT_EQ(Dropped(), std::vector<BaseClass*>(items.begin() + 1, items.begin() + 16));
    EXPECT_FALSE(ObjectLists::RemoveDroppedObject(items[0]));
    EXPECT_FALSE(ObjectLists::AddDroppedObject(nullptr));

    // Takes the item off the list but leaves its object in the world, which the last check of the
    // test relies on.
    EXPECT_TRUE(ObjectLists::RemoveDroppedObject(items[5]));
    EXPECT_TRUE(ObjectLists::AddDroppedObject(items[16]));  // a free node: nothing evicted
    EXPECT_FALSE(IsRemoved(items[1]->m_hObject));

    ObjectLists::ClearDroppedObjects();
    EXPECT_EQ(Dropped(), std::vector<BaseClass*>{});
    // Clearing removes the objects still listed, here 1 to 4 and 6 to 16. Item 5 had left the list
    // before and so survives; item 0 was evicted earlier and is not checked again.
    for (int i = 1; i < 17; ++i) EXPECT_EQ(IsRemoved(items[i]->m_hObject), i != 5) << i;
}

TEST_F(ObjectListsTest, DecalPoolHandsOutThreeHundredBlocksMadeOnce) {
    std::set<LinkedListNode*> nodes;
    std::set<void*> blocks;
    for (int i = 0; i < 300; ++i) {
        LinkedListNode* node = ObjectLists::AllocDecalBlock();
        ASSERT_NE(node, nullptr) << i;
        ASSERT_NE(node->m_pData, nullptr);
        // Writes the full block size, so a block smaller than promised would show up as memory
        // damage.
        std::memset(node->m_pData, 0xab, ObjectLists::kDecalBlockSize);
        nodes.insert(node);
        blocks.insert(node->m_pData);
    }
    // Counting through a set proves the 300 blocks distinct; one handed out twice would lower the
    // number.
    EXPECT_EQ(blocks.size(), 300u);
    EXPECT_EQ(ObjectLists::AllocDecalBlock(), nullptr);

    LinkedListNode* back = *nodes.begin();
    ObjectLists::FreeDecalBlock(back);
    ObjectLists::FreeDecalBlock(nullptr);
    // With the pool used up, the node just given back is the only one free, so exactly that one
    // must return. The null given back before it adds nothing.
    EXPECT_EQ(ObjectLists::AllocDecalBlock(), back);

    // The next world gets every block back, the same ones.
    ObjectLists::Free();
    ObjectLists::Reserve();
    std::set<LinkedListNode*> again;
    std::set<void*> againBlocks;
    // Drains the pool until it returns null. The sets are then compared whole, so a lost,
    // additional or newly allocated block fails the test.
    while (LinkedListNode* node = ObjectLists::AllocDecalBlock()) {
        again.insert(node);
        againBlocks.insert(node->m_pData);
    }
    EXPECT_EQ(again, nodes);
    EXPECT_EQ(againBlocks, blocks);
}

TEST_F(ObjectListsTest, ReserveEmptiesEveryListForTheNextWorld) {
    RegisterWorldClasses();
    for (CharacterBase* c : Characters(36)) ObjectLists::AddPlayer(c);
    ObjectLists::AddBot(&m_characters[0]);
    ObjectLists::AddNpc(&m_characters[1]);
    ObjectLists::AddDroppedObject(Create<Crate>("KnListsCrate"));
    // Created before the world start because OnWorldStarted is what puts cameras on their list.
    Create<SecurityCamera>("SecurityCamera");
    ObjectLists::OnWorldStarted();
    ObjectLists::AllocGrenade();

    ObjectLists::Reserve();
    EXPECT_TRUE(Players().empty());
    EXPECT_TRUE(Bots().empty());
    EXPECT_TRUE(Npcs().empty());
    EXPECT_TRUE(Dropped().empty());
    EXPECT_TRUE(Cameras().empty());
    EXPECT_TRUE(Grenades().empty());
    EXPECT_EQ(ObjectLists::AllocGrenade(), nullptr);  // the pool waits for the world's start
    // All 36 places must be free again, which would fail if Reserve dropped the entries without
    // recovering their nodes.
    for (CharacterBase* c : Characters(36)) EXPECT_TRUE(ObjectLists::AddPlayer(c));
}

TEST_F(ObjectListsTest, WorldStartListsCamerasAndFillsTheGrenadePool) {
    RegisterWorldClasses();
    auto* first = Create<SecurityCamera>("SecurityCamera");
    Create<Crate>("KnListsCrate");
    auto* second = Create<SecurityCamera>("SecurityCamera");
    auto* idle = Create<SecurityCamera>("SecurityCamera");
    // A deactivated camera must be listed like the others.
    core().SetObjectActive(idle->m_hObject, false);
    const size_t before = core().LiveObjectCount();

    ObjectLists::OnWorldStarted();
    EXPECT_EQ(Cameras(), (std::vector<SecurityCamera*>{first, second, idle}));
    // The 50 new objects are the pool's grenades, created at the world start and not when one is
    // first needed.
    EXPECT_EQ(core().LiveObjectCount(), before + 50);

    std::set<GrenadeBase*> distinct;
    for (int i = 0; i < 50; ++i) distinct.insert(ObjectLists::AllocGrenade());
    EXPECT_EQ(distinct.size(), 50u);
    EXPECT_EQ(distinct.count(nullptr), 0u);

    ObjectLists::ClearSecurityCameras();
    EXPECT_TRUE(Cameras().empty());
}

TEST_F(ObjectListsTest, WithoutTheGrenadeClassNothingIsAllocated) {
    // No classes are registered here, so the world start finds no grenade class and must leave the
    // pool empty without failing.
    ObjectLists::OnWorldStarted();
    EXPECT_EQ(ObjectLists::AllocGrenade(), nullptr);
    EXPECT_TRUE(Grenades().empty());
}

TEST_F(ObjectListsTest, FiftyFirstGrenadeRestartsTheOldest) {
    std::vector<GrenadeBase*> grenades = TakeGrenades(50);
    // A live state and nonzero user flags are set so that the checks below can tell a real reset
    // from values that were zero all along.
    for (GrenadeBase* grenade : grenades) grenade->m_Live = 1;
    engine.SetObjectUserFlags(grenades[0]->m_hObject, 0x92);

    GrenadeBase* recycled = ObjectLists::AllocGrenade();
    EXPECT_EQ(recycled, grenades[0]);
    EXPECT_EQ(recycled->m_Live, 0);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(recycled->m_hObject, &info));
    EXPECT_EQ(info.userFlags, 0u);
    EXPECT_EQ(info.deactivationMode, 1u);
    const std::vector<GrenadeBase*> inFlight = Grenades();
    ASSERT_EQ(inFlight.size(), 50u);
    // The restarted grenade counts as the newest, so the order is now 1 to 49 followed by 0, and
    // grenade 1 would be the next to be reused.
    EXPECT_EQ(inFlight.front(), grenades[1]);
    EXPECT_EQ(inFlight.back(), grenades[0]);
}

TEST_F(ObjectListsTest, ReleasedGrenadeGoesBackToThePool) {
    std::vector<GrenadeBase*> grenades = TakeGrenades(3);
    grenades[1]->m_Live = 1;
    EXPECT_TRUE(ObjectLists::ReleaseGrenade(grenades[1]));
    EXPECT_EQ(grenades[1]->m_Live, 0);
    // The grenade is in the pool already. Accepting it a second time would let the pool hand it
    // out twice.
    EXPECT_FALSE(ObjectLists::ReleaseGrenade(grenades[1]));
    EXPECT_FALSE(ObjectLists::ReleaseGrenade(nullptr));
    EXPECT_EQ(Grenades(), (std::vector<GrenadeBase*>{grenades[0], grenades[2]}));
    // The pool gives out the grenade returned last, ahead of the 47 that were never taken.
    EXPECT_EQ(ObjectLists::AllocGrenade(), grenades[1]);

    ObjectLists::ReleaseAllGrenades();
    EXPECT_TRUE(Grenades().empty());
    std::set<GrenadeBase*> distinct;
    for (int i = 0; i < 50; ++i) distinct.insert(ObjectLists::AllocGrenade());
    EXPECT_EQ(distinct.size(), 50u);  // all pooled again: nothing restarted
}

TEST_F(ObjectListsTest, UpdateGrenadesReturnsSpentOnesAndKeepsTheOrder) {
    std::vector<GrenadeBase*> grenades = TakeGrenades(6);
    // Grenades 1, 2 and 4 are spent. The neighbours 1 and 2 check that taking an entry out during
    // the update does not make it skip the next one.
    const uint8_t live[] = {1, 0, 0, 1, 0, 1};  // spent ones side by side, and one first after a live one
    for (size_t i = 0; i < grenades.size(); ++i) grenades[i]->m_Live = live[i];

    ObjectLists::UpdateGrenades();
    EXPECT_EQ(Grenades(), (std::vector<GrenadeBase*>{grenades[0], grenades[3], grenades[5]}));
    // Pooled in list order; the pool hands out its last first.
    EXPECT_EQ(ObjectLists::AllocGrenade(), grenades[4]);
    EXPECT_EQ(ObjectLists::AllocGrenade(), grenades[2]);
    EXPECT_EQ(ObjectLists::AllocGrenade(), grenades[1]);
}

TEST_F(ObjectListsTest, FreeClosesTheLogResetsGrenadesAndEmptiesThePool) {
    kntest::TempDir folder;
    Log log(folder.path().string().c_str());
    log.Open();
    g_pServerLog = &log;
    std::vector<GrenadeBase*> grenades = TakeGrenades(2);
    grenades[0]->m_Live = 1;
    Create<SecurityCamera>("SecurityCamera");
    // TakeGrenades had already started the world once, before the camera existed, so a second
    // start is needed to list it.
    ObjectLists::OnWorldStarted();  // lists the camera; the pool is full already
    ASSERT_EQ(Cameras().size(), 1u);

    ObjectLists::Free();
    // The log is local to this test and is gone by the time TearDown calls Free again, so the
    // global pointer must not outlive it.
    g_pServerLog = nullptr;
    EXPECT_FALSE(log.IsOpen());
    std::ifstream file(log.GetFullPath());
    // The parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("Log file closed"), std::string::npos) << text;
    EXPECT_EQ(grenades[0]->m_Live, 0);
    EXPECT_TRUE(Grenades().empty());
    EXPECT_TRUE(Cameras().empty());
    EXPECT_EQ(ObjectLists::AllocGrenade(), nullptr);

    // The next world start fills the pool again.
    ObjectLists::OnWorldStarted();
    EXPECT_NE(ObjectLists::AllocGrenade(), nullptr);
}

// Covers order, repeats and lookups outside the list: a bad index or the lack of a previous value
// gives null, an unknown value gives index -1.
TEST(PtrList, KeepsEachValueOnceInInsertOrder) {
    int values[4];
    PtrList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    for (int& value : values) list.Insert(&value);
    list.Insert(&values[1]);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexOf(&values[2]), 2);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    EXPECT_EQ(list.GetAt(3), &values[3]);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    EXPECT_EQ(list.GetPrevious(&values[0]), nullptr);  // the first value
    EXPECT_EQ(list.GetPrevious(&values[2]), &values[1]);
    EXPECT_EQ(list.GetPrevious(nullptr), nullptr);

    list.Remove(&values[0]);
    list.Remove(&values[2]);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetAt(0), &values[1]);
    // With values 0 and 2 removed, 1 and 3 have become neighbours, and 1 is now the first, with
    // nothing before it.
    EXPECT_EQ(list.GetPrevious(&values[3]), &values[1]);
    EXPECT_EQ(list.GetPrevious(&values[1]), nullptr);
    list.Insert(&values[0]);
    // A value inserted again goes to the end and not to its old place: the list is now 1, 3, 0.
    EXPECT_EQ(list.IndexOf(&values[0]), 2);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Insert(&values[2]);
    EXPECT_EQ(list.GetAt(0), &values[2]);
}

// Lists share one store of nodes; past it they take nodes from the heap, and
// given-back nodes of either kind serve again without mixing lists up.
TEST(PtrList, ListsBeyondTheSharedStoreKeepTheirValues) {
    constexpr int kPerList = PtrList::kStoreNodes / 2 + 10;  // two lists overrun the store
    // Static, because the arrays grow with the store and could be large for the stack. Only the
    // addresses of the values are used.
    static int values[2][kPerList];
    PtrList lists[2];
    // Inserting in turns mixes both lists' nodes through the store and on into the heap, so
    // neither list occupies one unbroken stretch.
    for (int i = 0; i < kPerList; ++i)
        for (int l = 0; l < 2; ++l) lists[l].Insert(&values[l][i]);
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(lists[l].Count(), kPerList);
        for (int i = 0; i < kPerList; i += 37) EXPECT_EQ(lists[l].GetAt(i), &values[l][i]);
    }
    // Drops the even positions, so the odd ones stay and the first value left is number 1. The
    // count is kPerList / 2 whether kPerList is even or odd.
    for (int i = 0; i < kPerList; i += 2) lists[0].Remove(&values[0][i]);  // store and heap nodes back
    lists[1].Clear();
    // Refills the cleared list backwards from the returned nodes. The reversed order shows that
    // these hold the new values and not leftovers, while list 0 must stay as it was.
    for (int i = 0; i < kPerList; ++i) lists[1].Insert(&values[1][kPerList - 1 - i]);
    EXPECT_EQ(lists[0].Count(), kPerList / 2);
    EXPECT_EQ(lists[0].GetAt(0), &values[0][1]);
    EXPECT_EQ(lists[1].Count(), kPerList);
    EXPECT_EQ(lists[1].GetAt(0), &values[1][kPerList - 1]);
    EXPECT_EQ(lists[1].GetAt(kPerList - 1), &values[1][0]);
}

}  // namespace
