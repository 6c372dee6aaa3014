// Script orders to an AI character and their replies, speech lengths from
// WAV headers, damage by kind, attacker and flags, death's objective
// messages, events and cash, and characters that leave the game.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/gun_base.h"
#include "common/server_options.h"
#include "common/world_volumes.h"
#include "object/game_server_shell.h"
#include "object/path_cache.h"
#include "object/server_sound_util.h"
#include "object/team.h"
#include "object/vehicles.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_npc_world.h"
#include "tests/support/wav_fixture.h"

namespace {

// An orderer that gives its order again from within the answer that the
// first one ended, as a lesson step that starts the next on the same actor does.
class Reorderer : public BaseVirtual {
public:
    void OnMessage(ObjectHandle, uint8_t id, EngineMessage*) override {
        heard.push_back(id);
        if ((heard.size() == 1 || always) && again) again();
    }
    std::function<void()> again;
    bool always = false;  // orders again from every answer, not the first only
    std::vector<uint8_t> heard;
};
ClassDefinition g_ReordererClass =
    MakeClassDefinition<Reorderer>("KnReorderer", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

// The orders a later one cuts, each with the answer its orderer hears.
struct CutCase {
    uint8_t id;
    uint8_t reply;
};
const CutCase kCutCases[] = {{MID_SCRIPT_TALK, MID_SPEECH_DONE},
                             {MID_SCRIPT_ANIMATE, MID_ANIMATION_DONE},
                             {MID_FIRE_WEAPON, MID_TALK_DONE}};

// Who gave the running order of that kind.
ObjectHandle RunningOrderer(const aiPlayer* actor, uint8_t id) {
    return id == MID_SCRIPT_TALK      ? actor->m_hSpeechOrderer
           : id == MID_SCRIPT_ANIMATE ? actor->m_hAnimOrderer
                                      : actor->m_hFireOrderer;
}

// The fields of a script order as a script object writes them, by order id.
struct OrderFields {
    uint16_t node;        // move: the waypoint
    StringHandle line;    // talk: the sound
    StringHandle wave;    // animate: the animation
    StringHandle pose;    // pose: its name
    ObjectHandle target;  // fire: the object fired at
};
void WriteOrder(EngineMessage* m, uint8_t id, const OrderFields& f) {
    if (id == MID_SCRIPT_MOVE) m->WriteWord(f.node);
    if (id == MID_SCRIPT_TALK) {
        m->WriteHString(f.line);
        m->WriteObject(nullptr);
        m->WriteByte(100);
    }
    if (id == MID_SCRIPT_ANIMATE) {
        m->WriteHString(f.wave);
        m->WriteObject(nullptr);
    }
    if (id == MID_FIRE_WEAPON) m->WriteObject(f.target);
    if (id == MID_SCRIPT_POSE) {
        m->WriteHString(f.pose);
        m->WriteByte(255);
    }
}

class AiOrdersTest : public kntest::AiNpcWorldTest {
protected:
    void SetUp() override {
        AiNpcWorldTest::SetUp();
        // The actors wear the default body: it has the animation the orders name.
        core().SetModelAnims("/models/default.abc", {"idle", "wave", "death1"});
    }
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiNpcWorldTest::TearDown();
    }
    void BuildLevel() {
        const kntest::AiLevel level = kntest::BuildAiLevel({});
        level.Build(engine);
        TeamMgr::OnLevelStart();
        aiPathCache::Create("ailevel");
    }
    // An order as a script object writes it, delivered through the engine.
    template <class Fill>
    void Order(ObjectHandle from, aiPlayer* to, uint8_t id, Fill fill) {
        auto message = core().NewMessage();
        fill(message.get());
        message->ResetRead();
        engine.SendToObject(message.get(), id, from, to->m_hObject, 128);
    }
    int SpeechesSent() { return static_cast<int>(Sent(MID_SOUND).size()); }
    // A line of two seconds (8000 bytes a second) at `path` in the data folder.
    void WriteTwoSecondLine(const char* path) {
        const std::string data(32000, '\0');
        m_dir.Write(path, kntest::WavFile(kntest::WavChunk("fmt ", kntest::WavFormat(8000, 16000)) +
                                          kntest::WavChunk("data", data)));
    }
    // A node other than the one nearest `at` with a route from it; -1 if none.
    static int32_t NodeWithARouteFrom(aiPathCache& graph, const Vector3& at) {
        const int32_t nearest = graph.FindNearestNode(at.x, at.y, at.z, 1024.0f);
        for (int32_t n = 0; nearest >= 0 && n < graph.NodeCount(); ++n)
            if (n != nearest && graph.NextHop(n, nearest) != -1) return n;
        return -1;
    }
    // Orders `ai`, from `orderer`, to walk to such a node; the node, or -1
    // (nothing ordered) when there is none.
    int32_t OrderAWalk(ObjectHandle orderer, aiPlayer* ai) {
        const int32_t node = NodeWithARouteFrom(*aiPathCache::Get(), ai->m_Position);
        if (node >= 0)
            Order(orderer, ai, MID_SCRIPT_MOVE, [&](EngineMessage* m) { m->WriteWord(static_cast<uint16_t>(node)); });
        return node;
    }
    // The body shows a walk within 100 frames of 0.02 s.
    bool ShowsAWalk(aiPlayer* actor) {
        for (int frame = 0; frame < 100; ++frame) {
            engine.RunFrame(0.02f);
            if (actor->m_pAnimController->m_Motion != AnimController::MOTION_STATIONARY) return true;
        }
        return false;
    }
};

// Each order's reply reaches its orderer: at once for a move that cannot
// start (65535, a node past the graph, no way there), when replaced for
// speech, animation and fire orders; never to an orderer that is gone.
TEST_F(AiOrdersTest, EachOrderIsAnsweredToItsOrderer) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
    ASSERT_NE(actor, nullptr);
    const int32_t reachable = NodeWithARouteFrom(*graph, actor->m_Position);
    ASSERT_GE(reachable, 0);

    struct MoveCase {
        const char* name;
        uint16_t node;
        bool answeredAtOnce;
    };
    const MoveCase moves[] = {
        {"no node", 65535, true},
        {"past the graph", static_cast<uint16_t>(graph->NodeCount()), true},
        {"far past the graph", 60000, true},
        {"reachable", static_cast<uint16_t>(reachable), false},
    };
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(c.name);
        auto* orderer = Listener("mover");
        core().ClearErrors();
        actor->m_State = AISTATE_IDLE;
        Order(orderer->m_hObject, actor, MID_SCRIPT_MOVE, [&](EngineMessage* m) { m->WriteWord(c.node); });
        EXPECT_EQ(orderer->Ids(), c.answeredAtOnce ? std::vector<uint8_t>{MID_MOVE_DONE} : std::vector<uint8_t>{});
        EXPECT_EQ(actor->m_State, c.answeredAtOnce ? AISTATE_IDLE : AISTATE_GOTO);
        const bool reported = !core().Errors().empty() &&
                              core().Errors().back().text == "aiPlayer::MID_SCRIPT_MOVE: Drovan can't find his path!";
        EXPECT_EQ(reported, c.answeredAtOnce);
        EXPECT_EQ(actor->m_hMoveOrderer, c.answeredAtOnce ? nullptr : orderer->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
    actor->m_GoalNode = -1;
    actor->m_State = AISTATE_IDLE;

    // A second order of a kind ends the first and answers its orderer.
    auto* first = Listener("first");
    auto* second = Listener("second");
    const StringHandle animation = engine.CreateHString("wave");
    const StringHandle speech = engine.CreateHString("speech/none.wav");
    struct ReplaceCase {
        const char* name;
        uint8_t id;
        uint8_t reply;
    };
    const ReplaceCase replaced[] = {
        {"speech", MID_SCRIPT_TALK, MID_SPEECH_DONE},
        {"animation", MID_SCRIPT_ANIMATE, MID_ANIMATION_DONE},
        {"fire", MID_FIRE_WEAPON, MID_TALK_DONE},
    };
    Actor* target = MakeCharacter(kntest::AiLevel::kOfficerStart + Vector3(300.0f, 0.0f, 0.0f));
    for (const ReplaceCase& c : replaced) {
        SCOPED_TRACE(c.name);
        first->heard.clear();
        second->heard.clear();
        const auto fill = [&](EngineMessage* m) {
            if (c.id == MID_SCRIPT_TALK) {
                m->WriteHString(speech);
                m->WriteObject(nullptr);
                m->WriteByte(80);
            } else if (c.id == MID_SCRIPT_ANIMATE) {
                m->WriteHString(animation);
                m->WriteObject(nullptr);
            } else {
                m->WriteObject(target->m_hObject);  // off to the side: the order runs on
            }
        };
        Order(first->m_hObject, actor, c.id, fill);
        EXPECT_TRUE(first->heard.empty());
        second->heard.clear();  // a fire order ends the case before's animation, answering its orderer
        Order(second->m_hObject, actor, c.id, fill);
        EXPECT_EQ(first->Ids(), std::vector<uint8_t>{c.reply});
        EXPECT_TRUE(second->heard.empty());
    }
    // The second orderer leaves: its fire order ends in silence.
    actor->m_State = AISTATE_SCRIPT_FIRE;
    engine.RemoveObject(second->m_hObject);
    core().FlushRemovals();
    actor->UpdateFireOrder();
    EXPECT_EQ(actor->m_State, AISTATE_SCRIPT_FIRE) << "the target is still off to the side";
    engine.RemoveObject(target->m_hObject);
    core().FlushRemovals();
    actor->UpdateFireOrder();
    EXPECT_EQ(actor->m_State, AISTATE_IDLE) << "the target is gone";
    EXPECT_EQ(first->Ids(), std::vector<uint8_t>{MID_TALK_DONE});
    engine.FreeHString(animation);
    engine.FreeHString(speech);
}

// A fire order at a target in front ends in the same step, firing only past
// the reaction end; at no target, a removed one or the actor itself it ends
// at once, unfired.
TEST_F(AiOrdersTest, AFireOrderEndsOnceFacingItsTarget) {
    struct Case {
        const char* name;
        int target;  // 0 none, 1 in front, 2 removed before the order, 3 the actor itself
        bool late;   // the reaction end has passed
        bool fires;
    };
    const Case cases[] = {
        {"in front, ready", 1, true, true},
        {"in front, too early", 1, false, false},
        {"no target", 0, true, false},
        {"a removed target", 2, true, false},
        {"the actor itself", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(0.0f, 36.0f, 0.0f), 0);
        if (auto* gun = dynamic_cast<GunBase*>(actor->m_Inventory.GetItem(actor->m_Inventory.GetCurrentSlot())))
            gun->m_ReadyTime = 0.0f;  // the gun is up: only the reaction end holds fire
        auto* orderer = Listener("gunnery");
        ObjectHandle target = nullptr;
        if (c.target == 1 || c.target == 2) target = MakeCharacter(Vector3(0.0f, 36.0f, 300.0f))->m_hObject;
        if (c.target == 3) target = actor->m_hObject;
        auto message = core().NewMessage();
        message->WriteObject(target);
        message->ResetRead();
        if (c.target == 2) {
            engine.RemoveObject(target);
            core().FlushRemovals();
        }
        engine.SendToObject(message.get(), MID_FIRE_WEAPON, orderer->m_hObject, actor->m_hObject, 128);
        actor->m_ReactionEnd = c.late ? 0.0f : core().Time() + 5.0f;
        if (actor->m_State == AISTATE_SCRIPT_FIRE) {
            EXPECT_TRUE(orderer->heard.empty());
            actor->ClearActions();
            actor->ThinkScripted();
        }
        EXPECT_EQ(actor->m_State, AISTATE_IDLE);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_TALK_DONE});
        EXPECT_EQ(actor->HasAction(ACTION_FIRE), c.fires);
    }
}

// The actor only turns about the vertical, so it faces a fire target when
// the flat direction to it lies within 20 degrees of its view, whatever the
// target's height: a target near it and well below or above its eye is
// fired at too, and the order ends. One straight above or below is faced
// already: no turn brings it nearer, and the order never ended.
TEST_F(AiOrdersTest, AFireOrderFacesItsTargetFlatWhateverItsHeight) {
    struct Case {
        const char* name;
        Vector3 target;  // the actor stands at (0, 36, 0) facing +z, its eye 30 higher
        bool ends;
    };
    const Case cases[] = {
        {"ahead, level", {0.0f, 36.0f, 300.0f}, true},
        {"ahead, near and far below the eye", {0.0f, -64.0f, 100.0f}, true},
        {"ahead, near and far above the eye", {20.0f, 216.0f, 100.0f}, true},
        {"straight above", {0.0f, 336.0f, 0.0f}, true},
        {"straight below", {0.0f, -264.0f, 0.0f}, true},
        {"off to the side", {300.0f, 36.0f, 100.0f}, false},
        {"behind", {0.0f, 36.0f, -300.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(0.0f, 36.0f, 0.0f), 0);
        if (auto* gun = dynamic_cast<GunBase*>(actor->m_Inventory.GetItem(actor->m_Inventory.GetCurrentSlot())))
            gun->m_ReadyTime = 0.0f;
        auto* orderer = Listener("range");
        Actor* target = MakeCharacter(c.target);
        actor->Talk(orderer->m_hObject, target->m_hObject);
        actor->m_ReactionEnd = 0.0f;
        actor->ClearActions();
        actor->ThinkScripted();
        EXPECT_EQ(actor->m_State == AISTATE_IDLE, c.ends);
        EXPECT_EQ(actor->HasAction(ACTION_FIRE), c.ends);
        EXPECT_EQ(orderer->Ids().size(), c.ends ? 1u : 0u);
        engine.RemoveObject(target->m_hObject);
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
    }
}

// A trainee bumping into a scripted actor does not cut the animation or
// fire order it is carrying out (nobody would be told it ended, and the
// actor would stay frozen in its pose); between orders, or on a scripted
// walk that it takes up again, the actor attends the toucher.
TEST_F(AiOrdersTest, AToucherDoesNotCutAScriptedActorsOrder) {
    struct Case {
        const char* name;
        int32_t state;  // the actor's state when touched
        int32_t after;
    };
    const Case cases[] = {
        {"playing an ordered animation", AISTATE_SCRIPT_ANIMATION, AISTATE_SCRIPT_ANIMATION},
        {"under a fire order", AISTATE_SCRIPT_FIRE, AISTATE_SCRIPT_FIRE},
        {"on a scripted walk", AISTATE_GOTO, AISTATE_ATTEND},
        {"idle", AISTATE_IDLE, AISTATE_ATTEND},
    };
    Player* trainee = MakeHuman(0, Vector3(0.0f, 36.0f, -40.0f));
    ASSERT_NE(trainee, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(0.0f, 36.0f, 0.0f), 0);
        actor->m_State = c.state;
        actor->OnTouch(trainee->m_hObject, std::bit_cast<uint32_t>(1.0f));
        EXPECT_EQ(actor->m_State, c.after);
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
    }
}

// The speech's length comes from the WAV header only when it was read; a
// missing or malformed file makes a line that ends at the next update.
TEST_F(AiOrdersTest, SpeechLastsItsWavLengthOrEndsAtTheNextUpdate) {
    WriteTwoSecondLine("speech/two.wav");
    m_dir.Write("speech/bad.wav", "RIFF\x04\x00\x00\x00WAVX");
    struct Case {
        const char* file;
        float length;
    };
    const Case cases[] = {{"speech/two.wav", 2.0f}, {"speech/missing.wav", 0.0f}, {"speech/bad.wav", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // An older length stays stored after a refused header: it must not count.
        ServerSoundUtil::ResetLastWavLength();
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(), 0);
        auto* orderer = Listener("speaker");
        core().ClearSentMessages();
        const StringHandle file = engine.CreateHString(c.file);
        Order(orderer->m_hObject, actor, MID_SCRIPT_TALK, [&](EngineMessage* m) {
            m->WriteHString(file);
            m->WriteObject(orderer->m_hObject);
            m->WriteByte(70);
        });
        engine.FreeHString(file);
        EXPECT_FLOAT_EQ(actor->m_SpeechLength, c.length);
        EXPECT_EQ(actor->m_SpeechHundredths, static_cast<int32_t>(c.length * 100.0f));
        const auto sounds = Sent(MID_SOUND);
        ASSERT_EQ(sounds.size(), 1u);
        auto read = core().MakeReader(sounds[0].bytes);
        EXPECT_EQ(read->ReadByte(), 17);
        EXPECT_EQ(read->ReadByte(), static_cast<uint8_t>(actor->GetPlayerIndex()));
        const StringHandle sent = read->ReadHString();
        EXPECT_STREQ(engine.GetHStringText(sent), c.file);
        engine.FreeHString(sent);
        EXPECT_EQ(read->ReadObject(), orderer->m_hObject);
        EXPECT_EQ(read->ReadByte(), 70);
        EXPECT_FALSE(read->IsOverrun());
        core().SetTime(core().Time() + 0.01f);
        actor->Think();
        EXPECT_EQ(orderer->heard.empty(), c.length > 0.0f);
        core().SetTime(core().Time() + c.length);
        actor->Think();
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_SPEECH_DONE});
    }
}

// Orders cut short are dropped, their strings freed; the pose "LYING" lays
// the character down for good (no bleed-out), any other pose only ends in idle.
TEST_F(AiOrdersTest, ShortOrdersAreDroppedAndLyingIsAPoseForGood) {
    aiPlayer* actor = PlaceNpc("Scripted", Vector3(), 0);
    auto* orderer = Listener("poser");
    const size_t strings = core().LiveStringCount();
    const StringHandle text = engine.CreateHString("speech/a.wav");
    for (const bool withText : {false, true}) {
        for (const uint8_t id :
             {MID_SCRIPT_MOVE, MID_SCRIPT_TALK, MID_SCRIPT_ANIMATE, MID_FIRE_WEAPON, MID_SCRIPT_POSE}) {
            SCOPED_TRACE(static_cast<int>(id));
            if (withText && id != MID_SCRIPT_TALK && id != MID_SCRIPT_ANIMATE && id != MID_SCRIPT_POSE) continue;
            actor->m_State = AISTATE_IDLE;
            // Cut after the text: the text read is freed with the dropped order.
            Order(orderer->m_hObject, actor, id, [&](EngineMessage* m) {
                if (withText) m->WriteHString(text);
            });
            EXPECT_EQ(actor->m_State, AISTATE_IDLE);
            EXPECT_TRUE(orderer->heard.empty());
            EXPECT_EQ(actor->m_Speaking, 0);
        }
    }
    engine.FreeHString(text);
    for (const char* pose : {"lying", "LYING"}) {
        SCOPED_TRACE(pose);
        actor->m_State = AISTATE_GOTO;
        const StringHandle name = engine.CreateHString(pose);
        Order(orderer->m_hObject, actor, MID_SCRIPT_POSE, [&](EngineMessage* m) {
            m->WriteHString(name);
            m->WriteByte(3);
        });
        engine.FreeHString(name);
        EXPECT_EQ(actor->m_State, AISTATE_IDLE);
    }
    EXPECT_EQ(actor->GetLifeState(), 4);
    EXPECT_EQ(actor->m_BleedOutTimer.m_Active, 0);
    EXPECT_EQ(core().LiveStringCount(), strings) << "every order's strings freed";
}

// The pose's zone byte 255 stands for "no zone": the character falls with
// the default chest death, as a zone of -1 does.
TEST_F(AiOrdersTest, LyingPoseZoneByteNamesTheDeath) {
    struct Case {
        uint8_t zone;
        int32_t death;
    };
    const Case cases[] = {{3, 3}, {21, 21}, {255, DZ_CHEST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.zone));
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(), 0);
        ASSERT_NE(actor, nullptr);
        actor->CreateControllers();
        ASSERT_NE(actor->m_pAnimController, nullptr);
        auto* orderer = Listener("poser");
        const StringHandle name = engine.CreateHString("LYING");
        Order(orderer->m_hObject, actor, MID_SCRIPT_POSE, [&](EngineMessage* m) {
            m->WriteHString(name);
            m->WriteByte(c.zone);
        });
        engine.FreeHString(name);
        EXPECT_EQ(actor->m_pAnimController->m_DeathZone, c.death);
    }
}

// Damage by kind, attacker's team and flags: who is hurt, who turns on the
// attacker, and the hit-zone effect alone where nothing else happens.
TEST_F(AiOrdersTest, DamageDependsOnKindAttackerAndFlags) {
    struct Case {
        const char* name;
        const char* kind;
        standin::PropertyValues props;
        int attacker;  // -1 none, else the attacker's team (the character's allied team is 0)
        bool hurt;
        bool turns;
    };
    const Case cases[] = {
        {"hostage", "Hostage", {}, 1, true, false},
        {"hostage without a gun", "Hostage", {{"NoGun", "1"}}, 1, false, false},
        {"police, enemy", "Police", {}, 1, true, true},
        {"police, allied", "Police", {}, 0, true, false},
        {"police, allied, turns when shot", "Police", {{"AttackOwnTeamIfShot", "1"}}, 0, true, true},
        {"sympathizer, enemy", "Civilian Sympathizer", {}, 2, true, true},
        {"only from enemies, allied", "Police", {{"TakeDamageOnlyFromEnemy", "1"}}, 0, false, false},
        {"only from enemies, no attacker", "Police", {{"TakeDamageOnlyFromEnemy", "1"}}, -1, true, false},
        {"only from enemies, enemy", "Police", {{"TakeDamageOnlyFromEnemy", "1"}}, 1, true, true},
        {"invincible", "Hostage", {{"IsInvincible", "1"}}, 1, false, false},
    };
    // Shots from the allied side count in full here: the scale is the server's.
    const float alliesScale = g_ServerOptions.m_FFAllies;
    g_ServerOptions.m_FFAllies = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(), 0, c.props);
        Player* attacker = c.attacker >= 0 ? MakeHuman(c.attacker, Vector3(0.0f, 36.0f, 200.0f)) : nullptr;
        const float health = npc->GetHealth();
        const float courage = npc->m_Courage;
        npc->TakeDamage(10.0f, attacker, nullptr, 1, 2);
        EXPECT_EQ(npc->GetHealth() < health, c.hurt);
        EXPECT_EQ(npc->m_State == AISTATE_ATTACK, c.turns);
        if (c.turns) {
            EXPECT_EQ(npc->m_hAttackTarget, attacker->m_hObject);
        }
        if (npc->m_AiKind == AITYPE_HOSTAGE && c.hurt) {
            EXPECT_GE(courage - npc->m_Courage, 45.0f - 0.45f * 21.0f - 0.01f);
            EXPECT_LE(courage - npc->m_Courage, 45.0f + 0.45f * 20.0f + 0.01f);
        }
    }
    g_ServerOptions.m_FFAllies = alliesScale;
    // A dead character takes nothing more.
    aiPlayer* dead = PlaceNpc("Hostage", Vector3(), 0);
    dead->m_LifeState = 6;
    const float health = dead->GetHealth();
    dead->TakeDamage(10.0f, nullptr, nullptr, 1, 2);
    EXPECT_FLOAT_EQ(dead->GetHealth(), health);
}

// World damage (a fall, a blast zone) spares whom no shot can hurt: an
// invincible character, and one already brought out on its way off.
TEST_F(AiOrdersTest, WorldDamageSparesTheInvincibleAndTheRescued) {
    struct Case {
        const char* name;
        const char* kind;
        standin::PropertyValues props;
        bool rescued;
        bool dies;
    };
    const Case cases[] = {
        {"hostage", "Hostage", {}, false, true},
        {"invincible hostage", "Hostage", {{"IsInvincible", "1"}}, false, false},
        {"rescued hostage", "Hostage", {}, true, false},
        {"rescued VIP", "VIP", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(), 0, c.props);
        npc->m_Rescued = c.rescued ? 1 : 0;
        const float health = npc->GetHealth();
        npc->OnDamage(nullptr, 0, static_cast<uint32_t>(health) + 10u, 255, 0);
        EXPECT_EQ(npc->GetLifeState() != 3, c.dies);
        EXPECT_EQ(npc->GetHealth() < health, c.dies);
    }
}

// Death: the objectives hear of it (2 {255, killer} to rescue, capture and
// hostage; 220 {0} then 0 {none} to the assassination objective), the killer
// pays by his team, the event is logged. A hostage dead of its own fall (world
// damage) was killed by nobody: no execution is logged, the losses name nobody.
TEST_F(AiOrdersTest, DeathTellsObjectivesChargesTheKillerAndLogs) {
    auto* rescue = Listener("o_rescue");
    auto* capture = Listener("o_capture");
    auto* held = Listener("o_hostage");
    auto* assassinate = Listener("o_assassinate");
    struct Case {
        const char* name;
        const char* kind;
        int killerTeam;  // -1 none
        int32_t cost;
        const char* event;
        bool lostMessages;
        bool ownFall = false;
    };
    const Case cases[] = {
        {"hostage by its own side", "Hostage", 0, 900, "executed his own hostage", true},
        {"hostage by the enemy", "Hostage", 1, 750, "executed a hostage", true},
        {"VIP by its own side", "VIP", 0, 900, "assassinated his own VIP", true},
        {"VIP by the enemy", "VIP", 1, 750, "assassinated a VIP", true},
        {"hostage, no killer", "Hostage", -1, 0, nullptr, true},
        {"hostage, its own fall", "Hostage", -1, 0, nullptr, true, true},
        {"VIP, its own fall", "VIP", -1, 0, nullptr, true, true},
        {"police", "Police", 1, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* l : {rescue, capture, held, assassinate}) l->heard.clear();
        core().ClearConsoleLines();
        aiPlayer* npc = PlaceNpc(c.kind, Vector3(), 0);
        npc->m_hObjectives[0] = rescue->m_hObject;
        npc->m_hObjectives[1] = capture->m_hObject;
        npc->m_hObjectives[2] = held->m_hObject;
        npc->m_hObjectives[3] = assassinate->m_hObject;
        Player* killer = c.killerTeam >= 0 ? MakeHuman(c.killerTeam, Vector3(0.0f, 36.0f, 200.0f)) : nullptr;
        if (killer) killer->SetCash(2000);
        if (c.ownFall)
            npc->OnDamage(nullptr, 0, 500, 255, 0);
        else
            npc->Kill(killer, 2, 0);
        if (killer) {
            EXPECT_EQ(killer->GetCash(), 2000 - c.cost);
        }
        if (c.event) {
            EXPECT_EQ(CountPrinted(c.event), 1);
        } else {
            EXPECT_EQ(CountPrinted("executed") + CountPrinted("assassinated"), 0);
        }
        for (auto* l : {rescue, capture, held}) {
            ASSERT_EQ(l->heard.size(), c.lostMessages ? 1u : 0u);
            if (c.lostMessages) {
                EXPECT_EQ(l->heard[0].id, 2);
                EXPECT_EQ(l->heard[0].byte, 255);
                EXPECT_EQ(l->heard[0].object, killer ? killer->m_hObject : nullptr);
            }
        }
        EXPECT_EQ(assassinate->Ids(), (std::vector<uint8_t>{MID_SET_ACTIVE, 0}));
        EXPECT_EQ(assassinate->heard[0].byte, 0);
        EXPECT_EQ(assassinate->heard[1].object, nullptr);
        EXPECT_NE(npc->m_Removed, 0);
    }
}

// A body or a hostage already out of play dies only once: a vehicle rolling
// over it plays no team sound and tells no objective it was lost.
TEST_F(AiOrdersTest, AHostageOutOfPlayIsNotKilledAgain) {
    auto* rescue = Listener("o_rescue");
    auto* assassinate = Listener("o_assassinate");
    struct Case {
        const char* name;
        bool leftPlay;  // else killed once before
    };
    for (const Case& c : {Case{"dead body", false}, Case{"left play", true}}) {
        SCOPED_TRACE(c.name);
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(), 0);
        hostage->m_hObjectives[0] = rescue->m_hObject;
        hostage->m_hObjectives[3] = assassinate->m_hObject;
        Player* killer = MakeHuman(1, Vector3(0.0f, 36.0f, 200.0f));
        if (c.leftPlay)
            hostage->LeavePlay();
        else
            hostage->Kill(killer, 2, 0);
        rescue->heard.clear();
        assassinate->heard.clear();
        core().ClearSentMessages();
        VehicleRunOver(hostage->m_hObject);
        EXPECT_TRUE(Sent(MID_SOUND).empty()) << "no second team sound";
        EXPECT_TRUE(rescue->heard.empty());
        EXPECT_TRUE(assassinate->heard.empty());
    }
}

// A character that leaves the game (here by dying): its followers drop it,
// its attacker forgets it, and what is seen is rebuilt on the next step.
TEST_F(AiOrdersTest, ACharacterLeavingIsForgottenByFollowersAndAttackers) {
    Player* human = MakeHuman(0, Vector3());
    aiPlayer* hostage = PlaceNpc("Hostage", Vector3(0.0f, 36.0f, 100.0f), 0);
    aiPlayer* police = PlaceNpc("Police", Vector3(0.0f, 36.0f, -100.0f), 1);
    hostage->SetLeader(human->m_hObject, 0);
    ASSERT_TRUE(hostage->m_Following);
    police->StartAttack(human->m_hObject);
    police->m_NearbyCount = 3;
    human->Kill(nullptr, 255, 0);
    EXPECT_FALSE(hostage->m_Following);
    EXPECT_EQ(hostage->m_hLeader, nullptr);
    EXPECT_EQ(police->m_State, AISTATE_IDLE);
    EXPECT_EQ(police->m_hAttackTarget, nullptr);
    EXPECT_EQ(police->m_NearbyCount, 0);
}

// A rescuer who leaves the game while the hostage walks out still has the
// rescue counted: the objective of the side he rescued for hears of it, with
// nobody named. Before, neither objective heard anything.
TEST_F(AiOrdersTest, AHostageWhoseRescuerLeftStillCountsWhenItLeavesPlay) {
    BuildLevel();
    auto* rescue = Listener("rescue");
    auto* capture = Listener("capture");
    for (const int32_t team : {0, 1}) {
        SCOPED_TRACE(team);
        rescue->heard.clear();
        capture->heard.clear();
        Player* human = MakeHuman(team, kntest::AiLevel::kOfficerStart + Vector3(0.0f, 0.0f, 60.0f));
        aiPlayer* hostage = PlaceNpc("Hostage", kntest::AiLevel::kOfficerStart, 0);
        hostage->m_hObjectives[0] = rescue->m_hObject;
        hostage->m_hObjectives[1] = capture->m_hObject;
        hostage->SetLeader(human->m_hObject, 0);
        ASSERT_TRUE(hostage->m_Following);
        SectorRecord sector;
        sector.m_Flags = kSectorExtraction;
        sector.m_Active = 1;
        hostage->m_pVolumeQuery->m_pSpecialArea = &sector;
        hostage->CheckHostageRescued();
        hostage->m_pVolumeQuery->m_pSpecialArea = nullptr;
        ASSERT_EQ(hostage->m_State, AISTATE_GOTO_SECTOR) << "walking out to the sector";
        engine.RemoveObject(human->m_hObject);
        core().FlushRemovals();
        hostage->LeavePlay();
        kntest::OrderListener* credited = team == 0 ? rescue : capture;
        ASSERT_EQ(credited->heard.size(), 1u);
        EXPECT_EQ(credited->heard[0].id, 0);
        EXPECT_EQ(credited->heard[0].object, nullptr);
        EXPECT_TRUE((team == 0 ? capture : rescue)->heard.empty());
    }
}

// An order given again from within the answer that the first one ended is
// answered in its turn: the second walk, line, animation or fire order of a
// chain of lesson steps on one actor tells its orderer when it ends.
TEST_F(AiOrdersTest, AnOrderGivenAgainFromItsAnswerIsAnsweredToo) {
    BuildLevel();
    ClassDefinition* extra[] = {&g_ReordererClass};
    engine.RegisterClasses(extra, 1);
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const Vector3& start = kntest::AiLevel::kOfficerStart;
    const int32_t home = graph->FindNearestNode(start.x, start.y, start.z, 1024.0f);
    int32_t away = -1;
    for (int32_t n = 0; n < graph->NodeCount() && away < 0; ++n)
        if (n != home && graph->NextHop(n, home) != -1 && graph->NextHop(home, n) != -1) away = n;
    ASSERT_GE(away, 0);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle line = engine.CreateHString("speech/none.wav");
    Actor* target = MakeCharacter(start + Vector3(0.0f, 0.0f, 300.0f));
    struct Case {
        uint8_t id;
        uint8_t reply;
    };
    const Case cases[] = {{MID_SCRIPT_MOVE, MID_MOVE_DONE},
                          {MID_SCRIPT_TALK, MID_SPEECH_DONE},
                          {MID_SCRIPT_ANIMATE, MID_ANIMATION_DONE},
                          {MID_FIRE_WEAPON, MID_TALK_DONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        aiPlayer* actor = PlaceNpc("Scripted", start, 0);
        ASSERT_NE(actor, nullptr);
        auto* orderer = dynamic_cast<Reorderer*>(engine.HandleToObject(engine.CreateWorldObject({"KnReorderer", {}})));
        ASSERT_NE(orderer, nullptr);
        const auto order = [&, actor, orderer] {
            Order(orderer->m_hObject, actor, c.id, [&](EngineMessage* m) {
                const int32_t node = orderer->heard.empty() ? away : home;
                WriteOrder(m, c.id, {static_cast<uint16_t>(node), line, wave, nullptr, target->m_hObject});
            });
        };
        orderer->again = order;
        order();
        for (int frame = 0; frame < 600 && orderer->heard.size() < 2; ++frame) {
            if (c.id == MID_SCRIPT_ANIMATE) core().SetAnimDone(actor->m_pAnimController->GetMainTracker(), true);
            core().SetTime(core().Time() + 0.05f);
            engine.RunFrame(0.05f);
        }
        EXPECT_EQ(orderer->heard, (std::vector<uint8_t>{c.reply, c.reply}));
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
    engine.FreeHString(line);
}

// An order that replaces a running one, whose orderer answers the end with
// a further order at once: that further order is cut by the replacing one in
// its turn and its orderer hears so too; the replacing order runs.
TEST_F(AiOrdersTest, AnOrderGivenFromTheAnswerOfTheOneReplacedIsAnsweredToo) {
    BuildLevel();
    ClassDefinition* extra[] = {&g_ReordererClass};
    engine.RegisterClasses(extra, 1);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle line = engine.CreateHString("speech/none.wav");
    const Vector3& start = kntest::AiLevel::kOfficerStart;
    Actor* target = MakeCharacter(start + Vector3(0.0f, 0.0f, 300.0f));
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        aiPlayer* actor = PlaceNpc("Scripted", start, 0);
        ASSERT_NE(actor, nullptr);
        auto* first = dynamic_cast<Reorderer*>(engine.HandleToObject(engine.CreateWorldObject({"KnReorderer", {}})));
        ASSERT_NE(first, nullptr);
        auto* nested = Listener("nested");
        auto* outer = Listener("outer");
        const OrderFields fields{0, line, wave, nullptr, target->m_hObject};
        const auto order = [&, actor](ObjectHandle from) {
            Order(from, actor, c.id, [&](EngineMessage* m) { WriteOrder(m, c.id, fields); });
        };
        first->again = [&, nested] { order(nested->m_hObject); };
        order(first->m_hObject);
        order(outer->m_hObject);
        EXPECT_EQ(first->heard, std::vector<uint8_t>{c.reply});
        EXPECT_EQ(nested->Ids(), std::vector<uint8_t>{c.reply});
        EXPECT_TRUE(outer->Ids().empty());
        EXPECT_EQ(RunningOrderer(actor, c.id), outer->m_hObject);
        for (ObjectHandle gone : {actor->m_hObject, first->m_hObject, nested->m_hObject, outer->m_hObject})
            engine.RemoveObject(gone);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
    engine.FreeHString(line);
}

// An orderer that orders again from every answer (a line or animation
// repeated until something else comes) hears of the cut once: the replacing
// order runs and the repeat stops there, however it was wired.
TEST_F(AiOrdersTest, AnOrderRepeatedFromEveryAnswerIsCutOnce) {
    BuildLevel();
    ClassDefinition* extra[] = {&g_ReordererClass};
    engine.RegisterClasses(extra, 1);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle line = engine.CreateHString("speech/none.wav");
    const Vector3& start = kntest::AiLevel::kOfficerStart;
    Actor* target = MakeCharacter(start + Vector3(0.0f, 0.0f, 300.0f));
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        aiPlayer* actor = PlaceNpc("Scripted", start, 0);
        ASSERT_NE(actor, nullptr);
        auto* repeater = dynamic_cast<Reorderer*>(engine.HandleToObject(engine.CreateWorldObject({"KnReorderer", {}})));
        ASSERT_NE(repeater, nullptr);
        auto* outer = Listener("outer");
        const OrderFields fields{0, line, wave, nullptr, target->m_hObject};
        const auto order = [&, actor](ObjectHandle from) {
            Order(from, actor, c.id, [&](EngineMessage* m) { WriteOrder(m, c.id, fields); });
        };
        repeater->always = true;
        repeater->again = [&, repeater] { order(repeater->m_hObject); };
        order(repeater->m_hObject);
        core().ClearSentMessages();
        order(outer->m_hObject);
        EXPECT_EQ(repeater->heard, std::vector<uint8_t>{c.reply});
        EXPECT_TRUE(outer->Ids().empty());
        EXPECT_EQ(RunningOrderer(actor, c.id), outer->m_hObject);
        if (c.id == MID_SCRIPT_TALK) {
            EXPECT_EQ(SpeechesSent(), 2);
        }
        for (ObjectHandle gone : {actor->m_hObject, repeater->m_hObject, outer->m_hObject}) engine.RemoveObject(gone);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
    engine.FreeHString(line);
}

// A move, pose or fire order given while an ordered animation plays takes
// the body from it: the animation ends and its orderer hears so, as when a
// new animation replaces it, and a walk that follows shows a walk.
TEST_F(AiOrdersTest, AnOrderThatTakesTheBodyEndsTheAnimationItCuts) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle stand = engine.CreateHString("STAND");
    Actor* target = MakeCharacter(kntest::AiLevel::kOfficerStart + Vector3(300.0f, 0.0f, 0.0f));
    for (const uint8_t id : {MID_SCRIPT_MOVE, MID_SCRIPT_POSE, MID_FIRE_WEAPON}) {
        SCOPED_TRACE(static_cast<int>(id));
        aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(actor, nullptr);
        auto* director = Listener("director");
        auto* other = Listener("other");
        Order(director->m_hObject, actor, MID_SCRIPT_ANIMATE,
              [&](EngineMessage* m) { WriteOrder(m, MID_SCRIPT_ANIMATE, {0, nullptr, wave, nullptr, nullptr}); });
        ASSERT_EQ(actor->m_State, AISTATE_SCRIPT_ANIMATION);
        const int32_t far = NodeWithARouteFrom(*graph, actor->m_Position);
        ASSERT_GE(far, 0);
        Order(other->m_hObject, actor, id, [&](EngineMessage* m) {
            WriteOrder(m, id, {static_cast<uint16_t>(far), nullptr, nullptr, stand, target->m_hObject});
        });
        EXPECT_EQ(director->Ids(), std::vector<uint8_t>{MID_ANIMATION_DONE});
        EXPECT_EQ(actor->m_ScriptedAnimation, 0);
        if (id == MID_SCRIPT_MOVE) {
            ASSERT_EQ(actor->m_State, AISTATE_GOTO);
            EXPECT_TRUE(ShowsAWalk(actor));
        }
        for (ObjectHandle gone : {actor->m_hObject, director->m_hObject, other->m_hObject}) engine.RemoveObject(gone);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
    engine.FreeHString(stand);
}

// A move, pose or animation order given while a fire order runs takes the
// body from it as well: the fire order ends, its orderer hears so once (and
// not again at death), and the actor no longer aims at its target. So is a
// fire order that the answer of a cut animation gives at once.
TEST_F(AiOrdersTest, AnOrderThatTakesTheBodyEndsTheFireOrderItCuts) {
    BuildLevel();
    ClassDefinition* extra[] = {&g_ReordererClass};
    engine.RegisterClasses(extra, 1);
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle stand = engine.CreateHString("STAND");
    const Vector3& start = kntest::AiLevel::kOfficerStart;
    Actor* target = MakeCharacter(start + Vector3(300.0f, 0.0f, 0.0f));  // off to the side
    struct Case {
        const char* name;
        uint8_t id;
        bool fromAnswer;  // the fire order comes from the answer of an animation the order cuts
        int32_t state;
    };
    const Case cases[] = {
        {"walk", MID_SCRIPT_MOVE, false, AISTATE_GOTO},
        {"pose", MID_SCRIPT_POSE, false, AISTATE_IDLE},
        {"animation", MID_SCRIPT_ANIMATE, false, AISTATE_SCRIPT_ANIMATION},
        {"walk cutting an animation", MID_SCRIPT_MOVE, true, AISTATE_GOTO},
        {"animation cutting an animation", MID_SCRIPT_ANIMATE, true, AISTATE_SCRIPT_ANIMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* actor = PlaceNpc("Scripted", start, 0);
        ASSERT_NE(actor, nullptr);
        auto* director = dynamic_cast<Reorderer*>(engine.HandleToObject(engine.CreateWorldObject({"KnReorderer", {}})));
        ASSERT_NE(director, nullptr);
        auto* gunnery = Listener("gunnery");
        auto* other = Listener("other");
        const int32_t far = NodeWithARouteFrom(*graph, actor->m_Position);
        ASSERT_GE(far, 0);
        const OrderFields fields{static_cast<uint16_t>(far), nullptr, wave, stand, target->m_hObject};
        const auto order = [&, actor](ObjectHandle from, uint8_t id) {
            Order(from, actor, id, [&](EngineMessage* m) { WriteOrder(m, id, fields); });
        };
        if (c.fromAnswer) {
            director->again = [&, gunnery] { order(gunnery->m_hObject, MID_FIRE_WEAPON); };
            order(director->m_hObject, MID_SCRIPT_ANIMATE);
            ASSERT_EQ(actor->m_State, AISTATE_SCRIPT_ANIMATION);
        } else {
            order(gunnery->m_hObject, MID_FIRE_WEAPON);
            ASSERT_EQ(actor->m_State, AISTATE_SCRIPT_FIRE);
        }
        order(other->m_hObject, c.id);
        EXPECT_EQ(gunnery->Ids(), std::vector<uint8_t>{MID_TALK_DONE});
        EXPECT_EQ(director->heard, c.fromAnswer ? std::vector<uint8_t>{MID_ANIMATION_DONE} : std::vector<uint8_t>{});
        EXPECT_EQ(actor->m_State, c.state);
        EXPECT_EQ(actor->m_hFireOrderer, nullptr);
        EXPECT_EQ(actor->m_hFireTarget, nullptr);
        actor->Kill(nullptr, 255, 0);
        EXPECT_EQ(gunnery->Ids(), std::vector<uint8_t>{MID_TALK_DONE}) << "told once";
        for (ObjectHandle gone : {actor->m_hObject, director->m_hObject, gunnery->m_hObject, other->m_hObject})
            engine.RemoveObject(gone);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
    engine.FreeHString(stand);
}

// A dead actor carries out no order: before, a body walked off, spoke, played
// an animation, or was laid down alive again (so a medic could raise it).
// Orders running when it dies end there, each orderer told so.
TEST_F(AiOrdersTest, ADeadActorTakesNoOrdersAndDeathEndsThoseRunning) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const StringHandle wave = engine.CreateHString("wave");
    const StringHandle line = engine.CreateHString("speech/none.wav");
    const StringHandle lying = engine.CreateHString("LYING");
    Actor* target = MakeCharacter(kntest::AiLevel::kOfficerStart + Vector3(300.0f, 0.0f, 0.0f));
    struct Case {
        uint8_t id;
        uint8_t reply;  // 0: a pose, never answered
    };
    const Case cases[] = {{MID_SCRIPT_MOVE, MID_MOVE_DONE},
                          {MID_SCRIPT_TALK, MID_SPEECH_DONE},
                          {MID_SCRIPT_ANIMATE, MID_ANIMATION_DONE},
                          {MID_FIRE_WEAPON, MID_TALK_DONE},
                          {MID_SCRIPT_POSE, 0}};
    for (const bool dead : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dead ? "given to the dead, " : "running at death, ") +
                         std::to_string(static_cast<int>(c.id)));
            if (!dead && c.reply == 0) continue;
            aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
            ASSERT_NE(actor, nullptr);
            auto* orderer = Listener("director");
            const int32_t far = NodeWithARouteFrom(*graph, actor->m_Position);
            ASSERT_GE(far, 0);
            if (dead) actor->Kill(nullptr, 255, 0);
            const int32_t life = actor->GetLifeState();
            const int32_t state = actor->m_State;
            // The target to fire at stands off to the side.
            Order(orderer->m_hObject, actor, c.id, [&](EngineMessage* m) {
                WriteOrder(m, c.id, {static_cast<uint16_t>(far), line, wave, lying, target->m_hObject});
            });
            if (dead) {
                EXPECT_EQ(actor->GetLifeState(), life);
                EXPECT_EQ(actor->m_State, state);
                EXPECT_EQ(actor->m_Speaking, 0);
                EXPECT_TRUE(orderer->heard.empty());
            } else {
                ASSERT_TRUE(orderer->heard.empty()) << "the order runs";
                actor->Kill(nullptr, 255, 0);
                EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{c.reply});
            }
            EXPECT_EQ(actor->m_ScriptedAnimation, 0) << "the body is the controller's";
            engine.RemoveObject(actor->m_hObject);
            engine.RemoveObject(orderer->m_hObject);
            core().FlushRemovals();
        }
    }
    engine.FreeHString(wave);
    engine.FreeHString(line);
    engine.FreeHString(lying);
}

// A walk that is over no longer has an orderer to answer: a death long
// after must not report it ended then. Over by a later order that cannot
// start (the walk stops, only the later orderer is told), and, for an armed
// officer (who answers no walk), by arriving and going on with his own rounds.
TEST_F(AiOrdersTest, AWalkThatIsOverIsNotAnsweredAgainAtDeath) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    for (const char* kind : {"Scripted", "Police"}) {
        SCOPED_TRACE(kind);
        aiPlayer* actor = PlaceNpc(kind, kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(actor, nullptr);
        auto* first = Listener("first");
        auto* second = Listener("second");
        const int32_t far = OrderAWalk(first->m_hObject, actor);
        ASSERT_GE(far, 0);
        ASSERT_EQ(actor->m_State, AISTATE_GOTO);
        if (std::string(kind) == "Scripted") {
            Order(second->m_hObject, actor, MID_SCRIPT_MOVE, [&](EngineMessage* m) { m->WriteWord(65535); });
            EXPECT_EQ(second->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
            EXPECT_EQ(actor->m_State, AISTATE_IDLE);
        } else {
            for (int frame = 0; frame < 5000 && actor->m_State == AISTATE_GOTO; ++frame) engine.RunFrame(0.02f);
            ASSERT_EQ(actor->m_State, AISTATE_HOLD) << "the officer arrives";
            EXPECT_TRUE(first->heard.empty());
        }
        first->heard.clear();
        second->heard.clear();
        actor->Kill(nullptr, 255, 0);
        EXPECT_TRUE(first->heard.empty());
        EXPECT_TRUE(second->heard.empty());
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(first->m_hObject);
        engine.RemoveObject(second->m_hObject);
        core().FlushRemovals();
    }
}

// A line spoken by an actor laid down ("LYING"), or one that lies down
// while it speaks, still ends after its length and is answered: the clients
// play it all the same, and the lesson waits on the answer.
TEST_F(AiOrdersTest, ALyingActorsSpeechEndsAndIsAnswered) {
    WriteTwoSecondLine("speech/two.wav");
    const StringHandle lying = engine.CreateHString("LYING");
    const StringHandle file = engine.CreateHString("speech/two.wav");
    for (const bool lyingFirst : {true, false}) {
        SCOPED_TRACE(lyingFirst ? "laid down, then speaks" : "speaks, then lies down");
        aiPlayer* actor = PlaceNpc("Scripted", Vector3(), 0);
        ASSERT_NE(actor, nullptr);
        auto* orderer = Listener("speaker");
        const auto lieDown = [&] {
            Order(orderer->m_hObject, actor, MID_SCRIPT_POSE, [&](EngineMessage* m) {
                WriteOrder(m, MID_SCRIPT_POSE, {0, nullptr, nullptr, lying, nullptr});
            });
            ASSERT_EQ(actor->GetLifeState(), 4);
        };
        if (lyingFirst) lieDown();
        Order(orderer->m_hObject, actor, MID_SCRIPT_TALK, [&](EngineMessage* m) {
            WriteOrder(m, MID_SCRIPT_TALK, {0, file, nullptr, nullptr, nullptr});
        });
        ASSERT_EQ(actor->m_Speaking, 1);
        if (!lyingFirst) lieDown();
        engine.RunFrame(1.0f);
        EXPECT_TRUE(orderer->heard.empty()) << "the line runs on";
        for (int frame = 0; frame < 20; ++frame) engine.RunFrame(0.1f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_SPEECH_DONE});
        EXPECT_EQ(actor->m_Speaking, 0);
        EXPECT_EQ(actor->GetLifeState(), 4) << "still lying";
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(lying);
    engine.FreeHString(file);
}

// An actor laid down ("LYING") plays no ordered animation, walks nowhere and
// fires at nothing: each order ends at once, answered, and the body stays
// down where it lies. Before, the animation stood the body up while it
// counted as down, and since no think step runs while it lies, no order's end
// was ever looked for: the lesson waiting on the answer stalled.
TEST_F(AiOrdersTest, ALyingActorsOrdersEndAtOnceAndItStaysDown) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const StringHandle lying = engine.CreateHString("LYING");
    const StringHandle wave = engine.CreateHString("wave");
    Actor* target = MakeCharacter(kntest::AiLevel::kOfficerStart + Vector3(300.0f, 0.0f, 0.0f));
    const std::pair<uint8_t, uint8_t> cases[] = {
        {MID_SCRIPT_ANIMATE, MID_ANIMATION_DONE}, {MID_SCRIPT_MOVE, MID_MOVE_DONE}, {MID_FIRE_WEAPON, MID_TALK_DONE}};
    for (const auto& [order, reply] : cases) {
        const uint8_t id = order;  // a plain name for the lambda below
        SCOPED_TRACE(static_cast<int>(id));
        aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(actor, nullptr);
        ASSERT_NE(actor->m_pAnimController, nullptr);
        auto* director = Listener("director");
        const int32_t far = NodeWithARouteFrom(*graph, actor->m_Position);
        ASSERT_GE(far, 0);
        Order(director->m_hObject, actor, MID_SCRIPT_POSE,
              [&](EngineMessage* m) { WriteOrder(m, MID_SCRIPT_POSE, {0, nullptr, nullptr, lying, nullptr}); });
        ASSERT_EQ(actor->GetLifeState(), 4);
        ASSERT_EQ(actor->m_pAnimController->m_Stance, AnimController::STANCE_DEAD);
        const Vector3 at = actor->m_Position;
        Order(director->m_hObject, actor, id, [&](EngineMessage* m) {
            WriteOrder(m, id, {static_cast<uint16_t>(far), nullptr, wave, nullptr, target->m_hObject});
        });
        for (int frame = 0; frame < 20; ++frame) {
            core().SetAnimDone(actor->m_pAnimController->GetMainTracker(), true);
            engine.RunFrame(0.1f);
        }
        EXPECT_EQ(director->Ids(), std::vector<uint8_t>{reply});
        EXPECT_EQ(actor->m_ScriptedAnimation, 0);
        for (const auto state : {AISTATE_SCRIPT_ANIMATION, AISTATE_GOTO, AISTATE_SCRIPT_FIRE})
            EXPECT_NE(actor->m_State, state);
        EXPECT_EQ(actor->GetLifeState(), 4) << "still lying";
        EXPECT_EQ(actor->m_pAnimController->m_Stance, AnimController::STANCE_DEAD) << "the body stays down";
        EXPECT_EQ(actor->m_Position, at) << "where it lies";
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(director->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(lying);
    engine.FreeHString(wave);
}

// An animation the model lacks plays "death1" instead; with neither, the
// order ends at once and is answered, said on the console: the pose in
// progress, looping, would never end it and its lesson would wait for good.
TEST_F(AiOrdersTest, AnAnimationTheModelCannotPlayEndsTheOrderAtOnce) {
    BuildLevel();
    const StringHandle wave = engine.CreateHString("wave");
    struct Case {
        const char* model;
        std::vector<std::string> anims;
        bool plays;
    };
    const Case cases[] = {
        {"models/kn_fallback_body.abc", {"idle", "death1"}, true},
        {"models/kn_bare_body.abc", {"idle"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        core().SetModelAnims(c.model, c.anims);
        aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0, {{"ModelName", c.model}});
        ASSERT_NE(actor, nullptr);
        ASSERT_NE(actor->m_pAnimController, nullptr);
        g_pEngineModel->SetLooping(actor->m_pAnimController->GetMainTracker(), true);  // an idle loop in progress
        auto* director = Listener("director");
        Order(director->m_hObject, actor, MID_SCRIPT_ANIMATE,
              [&](EngineMessage* m) { WriteOrder(m, MID_SCRIPT_ANIMATE, {0, nullptr, wave, nullptr, nullptr}); });
        engine.RunFrame(0.1f);
        const int told = CountPrinted("has no animation \"wave\" nor \"death1\"");
        if (c.plays) {
            EXPECT_TRUE(director->Ids().empty());
            EXPECT_EQ(actor->m_State, AISTATE_SCRIPT_ANIMATION);
            EXPECT_EQ(told, 0);
        } else {
            EXPECT_EQ(director->Ids(), std::vector<uint8_t>{MID_ANIMATION_DONE});
            EXPECT_EQ(actor->m_State, AISTATE_IDLE);
            EXPECT_EQ(actor->m_ScriptedAnimation, 0);
            EXPECT_EQ(told, 1);
        }
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(director->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
}

// A hostage brought out of play while it speaks (or given a line after)
// still has its line end after its length and answered: nothing else would
// tell its orderer, and the lesson waiting on it would stall.
TEST_F(AiOrdersTest, ASpeakerThatLeftPlayStillEndsItsLine) {
    WriteTwoSecondLine("speech/gone.wav");
    const StringHandle file = engine.CreateHString("speech/gone.wav");
    for (const bool leftFirst : {false, true}) {
        SCOPED_TRACE(leftFirst ? "left play, then speaks" : "speaks, then leaves play");
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(), 0);
        ASSERT_NE(hostage, nullptr);
        auto* orderer = Listener("speaker");
        if (leftFirst) hostage->LeavePlay();
        Order(orderer->m_hObject, hostage, MID_SCRIPT_TALK, [&](EngineMessage* m) {
            WriteOrder(m, MID_SCRIPT_TALK, {0, file, nullptr, nullptr, nullptr});
        });
        ASSERT_EQ(hostage->m_Speaking, 1);
        if (!leftFirst) hostage->LeavePlay();
        ASSERT_EQ(hostage->m_Removed, 1);
        engine.RunFrame(1.0f);
        EXPECT_TRUE(orderer->heard.empty()) << "the line runs on";
        for (int frame = 0; frame < 20; ++frame) engine.RunFrame(0.1f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_SPEECH_DONE});
        EXPECT_EQ(hostage->m_Speaking, 0);
        engine.RemoveObject(hostage->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(file);
}

// A character put out of play (killed, or leaving play once brought out) in
// the frame the round restarts still comes back in play: its frame never saw
// it out, and it stood frozen, never thinking, through the next round.
TEST_F(AiOrdersTest, OutOfPlayInTheFrameOfTheRestartStillComesBack) {
    for (const bool sameFrame : {false, true}) {
        for (const bool killed : {true, false}) {
            SCOPED_TRACE(std::string(killed ? "killed" : "left play") + (sameFrame ? ", restart in that frame" : ""));
            aiPlayer* hostage = PlaceNpc("Hostage", Vector3(), 0);
            ASSERT_NE(hostage, nullptr);
            hostage->OnUpdate();
            ASSERT_EQ(hostage->m_LastSeenLifeState, 3);
            if (killed)
                hostage->Kill(nullptr, 255, 0);
            else
                hostage->LeavePlay();
            ASSERT_EQ(hostage->m_Removed, 1);
            if (!sameFrame)
                hostage->OnUpdate();
            // The restart as the shell runs it for a placed character.
            hostage->Spawn();
            hostage->ResetRoundState();
            hostage->OnUpdate();
            EXPECT_EQ(hostage->GetLifeState(), 3);
            EXPECT_EQ(hostage->m_Removed, 0) << "in play again";
            engine.RemoveObject(hostage->m_hObject);
            core().FlushRemovals();
        }
    }
}

// A round restart while a scripted animation plays gives the body back to
// the controller: walking in the new round shows a walk. The controller of
// an actor that played nothing is the measure.
TEST_F(AiOrdersTest, ARoundRestartDuringAScriptedAnimationGivesTheBodyBack) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const StringHandle wave = engine.CreateHString("wave");
    for (const bool animating : {false, true}) {
        SCOPED_TRACE(animating ? "animating at the restart" : "idle at the restart");
        aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(actor, nullptr);
        ASSERT_NE(actor->m_pAnimController, nullptr);
        auto* orderer = Listener("director");
        if (animating) {
            Order(orderer->m_hObject, actor, MID_SCRIPT_ANIMATE,
                  [&](EngineMessage* m) { WriteOrder(m, MID_SCRIPT_ANIMATE, {0, nullptr, wave, nullptr, nullptr}); });
            ASSERT_EQ(actor->m_State, AISTATE_SCRIPT_ANIMATION);
        }
        // The restart as the shell runs it for a placed character.
        actor->Spawn();
        actor->ResetRoundState();
        const int32_t far = OrderAWalk(orderer->m_hObject, actor);
        ASSERT_GE(far, 0);
        ASSERT_EQ(actor->m_State, AISTATE_GOTO);
        EXPECT_TRUE(ShowsAWalk(actor));
        engine.RemoveObject(actor->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
    engine.FreeHString(wave);
}



// A grenade near a character with no flight of its own (a scripted actor,
// an armed one, a civilian) leaves it at what it was doing; only hostages
// and VIPs run. Before, each took the fleeing state and stayed in it for
// good: an actor's ordered walk stopped there, its orderer never told.
TEST_F(AiOrdersTest, OnlyHostagesAndVipsRunFromAGrenade) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
    ASSERT_NE(grenade, nullptr);
    grenade->m_Kind = GRENADE_FRAG;
    grenade->m_Live = 1;
    engine.SetObjectPos(grenade->m_hObject, kntest::AiLevel::kOfficerStart + Vector3(0.0f, 0.0f, 300.0f));
    struct Case {
        const char* kind;
        bool runs;
    };
    const Case cases[] = {{"Scripted", false}, {"Police", false}, {"Civilian Sympathizer", false},
                          {"Civilian", false}, {"Hostage", true},  {"VIP", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        aiPlayer* ai = PlaceNpc(c.kind, kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(ai, nullptr);
        const int32_t before = ai->m_State;
        ai->OnGrenadeNear(grenade->m_hObject);
        EXPECT_EQ(ai->m_State, c.runs ? static_cast<int32_t>(AISTATE_EVADE_GRENADE) : before);
        engine.RemoveObject(ai->m_hObject);
        core().FlushRemovals();
    }

    // An actor walking on an order walks on to its end and answers it.
    aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0);
    ASSERT_NE(actor, nullptr);
    auto* orderer = Listener("mover");
    const int32_t far = OrderAWalk(orderer->m_hObject, actor);
    ASSERT_GE(far, 0);
    ASSERT_EQ(actor->m_State, AISTATE_GOTO);
    actor->OnGrenadeNear(grenade->m_hObject);
    for (int frame = 0; frame < 5000 && orderer->heard.empty(); ++frame) engine.RunFrame(0.02f);
    EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
    engine.RemoveObject(grenade->m_hObject);
    core().FlushRemovals();
}


// A hostage shot dead (or shot and spared) starts the next round with its
// courage whole: before, what its wounds had cost it stayed, and one shot
// dead cowered at the start of the next round, refusing to be led.
TEST_F(AiOrdersTest, ANewRoundGivesAWoundedHostageItsCourageBack) {
    const float alliesScale = g_ServerOptions.m_FFAllies;
    g_ServerOptions.m_FFAllies = 1.0f;
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "shot dead" : "wounded");
        aiPlayer* hostage = PlaceNpc("Hostage", Vector3(), 0);
        ASSERT_NE(hostage, nullptr);
        Player* shooter = MakeHuman(1, Vector3(0.0f, 36.0f, 200.0f));
        for (int hit = 0; hit < 3; ++hit) hostage->TakeDamage(killed ? 40.0f : 1.0f, shooter, nullptr, 1, 2);
        ASSERT_EQ(hostage->GetLifeState() == 3, !killed);
        ASSERT_LT(hostage->m_Courage, 0.0f);
        // The restart as the shell runs it for a placed character.
        hostage->Spawn();
        hostage->ResetRoundState();
        EXPECT_EQ(hostage->m_Courage, hostage->m_MaxCourage);
        hostage->OnUpdate();
        ASSERT_EQ(hostage->m_Removed, 0) << "in play: it thinks";
        EXPECT_NE(hostage->m_State, AISTATE_PAUSE) << "it does not cower";
        engine.RemoveObject(hostage->m_hObject);
        engine.RemoveObject(shooter->m_hObject);
        core().FlushRemovals();
    }
    g_ServerOptions.m_FFAllies = alliesScale;
}

// A hostage or VIP ordered to walk walks there, answers its orderer and
// stays in play; before, it stood for good on the order, and once anything
// took it back to idle (a touch, a leader letting go) it walked the order
// as a way out and left play at its end, as if brought out.
TEST_F(AiOrdersTest, AHostageOrVipOrderedToWalkWalksThereAndStaysInPlay) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    struct Case {
        const char* kind;
        bool cut;  // a touch takes it off the walk for a while (back in idle after)
    };
    for (const Case& c : {Case{"Hostage", false}, Case{"VIP", false}, Case{"Hostage", true}, Case{"VIP", true}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.cut ? ", cut" : ""));
        aiPlayer* ai = PlaceNpc(c.kind, kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        const int32_t far = OrderAWalk(orderer->m_hObject, ai);
        ASSERT_GE(far, 0);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        if (c.cut) ai->m_State = AISTATE_IDLE;
        for (int frame = 0; frame < 5000 && orderer->heard.empty(); ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        const PathNode* node = graph->GetNode(far);
        ASSERT_NE(node, nullptr);
        const Vector3 apart = ai->m_Position - Vector3(node->m_X, ai->m_Position.y, node->m_Z);
        EXPECT_LE(apart.Length(), node->m_Radius + 1.0f) << "it stands at the node";
        // Back in idle the walk is over: it neither walks off nor leaves play.
        ai->m_State = AISTATE_IDLE;
        for (int frame = 0; frame < 500; ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(ai->m_Removed, 0);
        EXPECT_EQ(ai->m_LifeState, 3);
        EXPECT_EQ(ai->m_GoalNode, -1);
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

// One led by a player keeps following him when a touch or a push ends (back
// in idle): the walk a script ordered before waits until he lets go, and is
// walked and answered then. Before, it turned from its leader at the first
// such break to walk the order.
TEST_F(AiOrdersTest, ALedHostageOrVipKeepsFollowingAndWalksItsOrderOnceLetGo) {
    BuildLevel();
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* ai = PlaceNpc(kind, kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        const int32_t far = OrderAWalk(orderer->m_hObject, ai);
        ASSERT_GE(far, 0);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        Player* human = MakeHuman(0, ai->m_Position + Vector3(40.0f, 0.0f, 0.0f));
        ASSERT_NE(human, nullptr);
        ai->SetLeader(human->m_hObject, 0);
        ASSERT_TRUE(ai->m_Following);
        ai->m_State = AISTATE_IDLE;  // an attend or a step aside over
        bool walked = false;
        for (int step = 0; step < 50; ++step) {  // one second of think steps
            core().SetTime(core().Time() + 0.02f);
            ai->Think();
            walked = walked || ai->m_State == AISTATE_GOTO;
        }
        EXPECT_FALSE(walked) << "it left its leader for the ordered walk";
        EXPECT_EQ(ai->m_hLeader, human->m_hObject);
        ai->SetLeader(nullptr, 0);
        engine.RemoveObject(human->m_hObject);
        core().FlushRemovals();
        for (int frame = 0; frame < 5000 && orderer->heard.empty(); ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        EXPECT_EQ(ai->m_Removed, 0);
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

}  // namespace

namespace {

// The graph's node at the position; -1 if none.
int32_t NodeAt(aiPathCache& graph, const Vector3& at) {
    for (int32_t n = 0; n < graph.NodeCount(); ++n) {
        const PathNode* node = graph.GetNode(n);
        if (node && node->m_X == at.x && node->m_Y == at.y && node->m_Z == at.z) return n;
    }
    return -1;
}

// Bodies that move and stop against the level's walls, of a walker's size.
void MovingBodies(standin::ServerEngine& engine) {
    engine.GetCore().SetWorldPhysics(true);
    engine.Physics()->SetGravity(20.0f);
}
aiPlayer* Walker(aiPlayer* ai, standin::ServerEngine& engine) {
    if (ai) engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
    return ai;
}

// A hostage or VIP led off its ordered walk and rescued walks out instead:
// its orderer hears that the walk is over, once. Before, it never heard, and
// a lesson waiting on the answer waited for good.
TEST_F(AiOrdersTest, AHostageOrVipRescuedWhileItsOrderedWalkWaitsAnswersIt) {
    BuildLevel();
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* ai = PlaceNpc(kind, kntest::AiLevel::kOfficerStart, 0);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        ASSERT_GE(OrderAWalk(orderer->m_hObject, ai), 0);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        Player* human = MakeHuman(0, ai->m_Position + Vector3(40.0f, 0.0f, 0.0f));
        ASSERT_NE(human, nullptr);
        ai->SetLeader(human->m_hObject, 0);
        ASSERT_TRUE(ai->m_Following);
        SectorRecord sector;
        sector.m_Flags = kSectorExtraction | kSectorVIPExtraction;
        sector.m_Active = 1;
        ai->m_pVolumeQuery->m_pSpecialArea = &sector;
        kind[0] == 'V' ? ai->CheckVIPEscaped() : ai->CheckHostageRescued();
        ai->m_pVolumeQuery->m_pSpecialArea = nullptr;
        ASSERT_EQ(ai->m_Rescued, 1);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        EXPECT_EQ(ai->m_hMoveOrderer, nullptr);
        for (int frame = 0; frame < 200; ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE}) << "told once";
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(human->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

// A hostage or VIP led off its ordered walk and let go far from where it was
// taken goes on from where it stands; before, it walked back to the leg it
// had been taken off, across the hall, and on along the old route from there.
TEST_F(AiOrdersTest, AnOrderedWalkCutByALeaderGoesOnFromWhereItWasLetGo) {
    BuildLevel();
    MovingBodies(engine);
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const int32_t duck = NodeAt(*graph, Vector3(0.0f, 10.0f, 150.0f));
    ASSERT_GE(duck, 0);
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* ai = Walker(PlaceNpc(kind, kntest::AiLevel::kOfficerStart, 0), engine);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        Order(orderer->m_hObject, ai, MID_SCRIPT_MOVE, [&](EngineMessage* m) { m->WriteWord(static_cast<uint16_t>(duck)); });
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        Player* human = MakeHuman(0, Vector3(0.0f, 37.0f, 480.0f));
        ASSERT_NE(human, nullptr);
        ai->SetLeader(human->m_hObject, 0);
        // Led up the hall, it is let go there.
        const Vector3 there(-60.0f, 37.0f, 420.0f);
        engine.SetObjectPos(ai->m_hObject, there);
        ai->m_Position = there;
        ai->SetLeader(nullptr, 0);
        engine.RemoveObject(human->m_hObject);
        core().FlushRemovals();
        float southmost = ai->m_Position.z;
        for (int frame = 0; frame < 3000 && orderer->heard.empty(); ++frame) {
            engine.RunFrame(0.02f);
            southmost = std::min(southmost, ai->m_Position.z);
        }
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        EXPECT_GT(southmost, 100.0f) << "it went back down the hall";
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

// A hostage or VIP blocked on its ordered walk is moved on once, past the
// block, and gives the walk up when blocked again; either way its orderer
// hears when the walk is over. Before, it stood against the block for good.
TEST_F(AiOrdersTest, AHostageOrVipBlockedOnItsOrderedWalkIsMovedOnOrGivesUp) {
    BuildLevel();
    MovingBodies(engine);
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const int32_t approach = NodeAt(*graph, Vector3(0.0f, 10.0f, 300.0f));
    ASSERT_GE(approach, 0);
    // Walls across the hall: before the node "duck" (z 150), and before
    // "approach" (z 300) farther than its radius.
    core().AddBox(Vector3(-300.0f, 0.0f, 20.0f), Vector3(300.0f, 200.0f, 30.0f));
    struct Case {
        const char* kind;
        bool blockedTwice;
    };
    bool secondWall = false;
    for (const Case& c : {Case{"Hostage", false}, Case{"VIP", false}, Case{"Hostage", true}, Case{"VIP", true}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.blockedTwice ? ", blocked twice" : ", blocked once"));
        if (c.blockedTwice && !secondWall) {
            core().AddBox(Vector3(-300.0f, 0.0f, 200.0f), Vector3(300.0f, 200.0f, 210.0f));
            secondWall = true;
        }
        const Vector3 start(0.0f, 37.0f, -60.0f);
        aiPlayer* ai = Walker(PlaceNpc(c.kind, start, 0), engine);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        Order(orderer->m_hObject, ai, MID_SCRIPT_MOVE,
              [&](EngineMessage* m) { m->WriteWord(static_cast<uint16_t>(approach)); });
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        for (int frame = 0; frame < 1000 && orderer->heard.empty(); ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        EXPECT_EQ(ai->m_GoalNode, -1);
        EXPECT_EQ(ai->m_State, AISTATE_IDLE);
        if (c.blockedTwice)
            EXPECT_LT(ai->m_Position.z, 200.0f) << "it stays short of the second wall";
        else
            EXPECT_GT(ai->m_Position.z, 200.0f) << "it reached the node past the wall";
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

}  // namespace

namespace {

// The one move-on a blocked walk gets is its own: a walk ordered after one
// that was moved on is moved on at its first block too. Before, the new walk
// inherited the old one's move-on and was given up at once.
TEST_F(AiOrdersTest, ANewOrderedWalkIsMovedOnAtItsFirstBlockToo) {
    BuildLevel();
    MovingBodies(engine);
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    const int32_t start = NodeAt(*graph, Vector3(0.0f, 10.0f, 0.0f));
    const int32_t ladder = NodeAt(*graph, Vector3(0.0f, 10.0f, 490.0f));
    ASSERT_GE(start, 0);
    ASSERT_GE(ladder, 0);
    // A wall across the hall between the nodes "duck" (z 150) and "approach" (z 300).
    core().AddBox(Vector3(-300.0f, 0.0f, 200.0f), Vector3(300.0f, 200.0f, 210.0f));
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* ai = Walker(PlaceNpc(kind, Vector3(0.0f, 37.0f, 80.0f), 0), engine);
        ASSERT_NE(ai, nullptr);
        auto* orderer = Listener("mover");
        const auto walkTo = [&](int32_t node) {
            Order(orderer->m_hObject, ai, MID_SCRIPT_MOVE, [&](EngineMessage* m) { m->WriteWord(static_cast<uint16_t>(node)); });
        };
        // North: blocked by the wall and moved on past it, the walk goes on.
        walkTo(ladder);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        for (int frame = 0; frame < 1000 && ai->m_Position.z < 200.0f; ++frame) engine.RunFrame(0.02f);
        ASSERT_GT(ai->m_Position.z, 200.0f);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        // Sent back south: blocked by the same wall, it is moved on again.
        walkTo(start);
        ASSERT_EQ(ai->m_State, AISTATE_GOTO);
        for (int frame = 0; frame < 1000 && orderer->heard.empty(); ++frame) engine.RunFrame(0.02f);
        EXPECT_EQ(orderer->Ids(), std::vector<uint8_t>{MID_MOVE_DONE});
        EXPECT_LT(ai->m_Position.z, 200.0f) << "given up at the wall";
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(orderer->m_hObject);
        core().FlushRemovals();
    }
}

}  // namespace
