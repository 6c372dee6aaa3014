// The server's game messages through GameClientShell::OnMessage: one table of
// every id with its fields and the calls it makes, each row also cut at every
// byte and dropped before it acts; then the edge cases.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "clientshell/chat_lines.h"
#include "clientshell/client_rotators.h"
#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/equipment_item_client.h"
#include "clientshell/fx_manager.h"
#include "clientshell/gui.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "clientshell/voip_channel.h"
#include "clientshell/vote_menu.h"
#include "clientshell/world_sounds.h"
#include "common/gun_base.h"
#include "common/message_ids.h"
#include "common/sprite_fx_table.h"
#include "common/util.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/described_object.h"
#include "tests/support/test_paths.h"

namespace {

// A message's fields written with the stand-in's encoding.
class MessageBytes {
public:
    // The builder keeps the core by reference and takes its message from it, and Get later asks
    // the same core for the bytes. The core therefore has to outlive the builder.
    explicit MessageBytes(standin::Core& core) : m_core(core), m_message(core.NewMessage()) {}
    // Each writer hands the builder back, so a row writes its fields in one chain, in the order
    // the handler reads them. The value is cut to its low eight bits: B(-2) writes 254 and B(-1)
    // writes 255, which is how rows send signed bytes and bad indexes.
    MessageBytes& B(int value) { return m_message->WriteByte(static_cast<uint8_t>(value)), *this; }
    // The low sixteen bits are written. A health of -10 goes out as 65526, and it is up to the
    // handler to read that word as signed.
    MessageBytes& W(int value) { return m_message->WriteWord(static_cast<uint16_t>(value)), *this; }
    // The wide parameter takes negative numbers as well as the whole unsigned 32-bit range without
    // a cast at the call; the low 32 bits are what is written.
    MessageBytes& D(int64_t value) { return m_message->WriteDWord(static_cast<uint32_t>(value)), *this; }
    MessageBytes& F(float value) { return m_message->WriteFloat(value), *this; }
    MessageBytes& V(const Vector3& value) { return m_message->WriteVector(value), *this; }
    // This and VC are engine encodings of a vector apart from the plain V. A row has to use the
    // writer that matches the read in its handler.
    MessageBytes& VB(const Vector3& value) { return m_message->WriteVectorB(value), *this; }
    MessageBytes& VC(const Vector3& value) { return m_message->WriteVectorC(value), *this; }
    MessageBytes& O(ObjectHandle value) { return m_message->WriteObject(value), *this; }
    MessageBytes& S(const char* text) { return m_message->WriteString(text), *this; }
    // Directions go through the game's own helper and not an engine writer. That encoding is
    // lossy, so checks on a received direction need a wider tolerance than checks on a place.
    MessageBytes& Dir(const Vector3& direction) { return UTIL_WriteDirection(direction, m_message.get()), *this; }
    // The bytes are copied out and the message is left as it was, so the result can be cut to any
    // length without touching the builder.
    std::vector<uint8_t> Get() const { return m_core.BytesOf(m_message.get()); }

private:
    standin::Core& m_core;
    std::unique_ptr<EngineMessage> m_message;
};

// Declared ahead because the callbacks in DispatchCase take the fixture by reference, while the
// fixture itself is defined further down.
class DispatchFixture;

// One row of a table: `build` prepares the world and writes the payload, `calls` says what the
// delivery must make the shell do, and `check` looks at state that leaves no call. The rows fill
// the members by position, so a new member belongs at the end with a default value, or the
// existing rows would shift.
struct DispatchCase {
    // Becomes the last part of the test's name. GoogleTest wants letters and digits there, and no
    // name twice within one list.
    const char* name;
    uint8_t id;
    // Runs once, after SetUp and before the payload's bytes are taken. Whatever it changes in the
    // world is in place for the cut deliveries too, and the calls it causes itself are cleared
    // from the trace before anything is compared.
    std::function<void(DispatchFixture&, MessageBytes&)> build;
    // Order and number both count: Matches refuses lists of different length, so a lone "*" still
    // stands for exactly one call whose text is not pinned down.
    std::vector<std::string> calls;  // an entry ending in '*' matches by its start
    // Bytes of the payload that this dispatch reads itself; the rest is a later reader's.
    size_t ownBytes = SIZE_MAX;
    // Compared for equality at every cut, without the '*' of `calls`. LawFired uses it: its
    // payload is two bytes, and after zero bytes or one the first reader's call is still expected
    // while the recoil is not.
    std::vector<std::string> cutCalls = {};  // what a cut message still reaches (a reader that goes first)
    // Runs after the whole message was delivered; a row leaves it null when its calls already say
    // everything.
    std::function<void(DispatchFixture&)> check = nullptr;
};

// A shell in a world: the local player (index 0, team 1) with its own entry,
// character 3 (team 1, recon, with a model at (10, 20, 30) whose right wrist
// holds a gun), 5 (team 2, no model), 6 and 7 (no model); mounted gunners;
// objects A at (1, 2, 3) and B at (1, 2, 13); blood spray on. The sound layer
// runs on the sample game folder's sounds, its world sounds on; the effects
// manager on the compiled effect rows.
class DispatchFixture : public kntest::ClientShellTest {
protected:
    // The game folder is filled before Start, so the shell comes up with the sounds in place. The
    // world, the objects and the characters follow, and the trace and the console are cleared
    // last, so that a test sees nothing of the set-up's own calls and lines.
    void SetUp() override {
        ClientShellTest::SetUp();
        // The effect table is shared by the whole process and takes run-time rows as well as the
        // compiled ones. It is reset at both ends of a test so that rows used by one test are not
        // found by the next.
        FXManager::ResetTableForTests();
        std::error_code ec;
        std::filesystem::copy(std::filesystem::path(kntest::SourceData()) / "kestrane", folder.path() / "kestrane",
                              std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        sndsys::Reset();
        // With the sound clock set to a known time the rows can expect exact remainders, such as
        // 200 ms of deafness.
        sndsys::SetClock(100000);
        KnSound_LoadGunSounds(35);  // the gun table hands them over only when a process first binds it
        Start();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        shell->PreLoadWorld("worlds/alpha.dat");
        KnSound_OnEnterWorld();
        // The listener stands at the world's origin, which gives sounds elsewhere a known
        // distance. Character 3's model at (10, 20, 30) is about 37.4 units away, and the DryFire
        // row depends on that for its delayed sound.
        KnSound_SetListener(0, Vector3(), 0.0f, 0.0f);
        player = shell->GetPlayerClient();
        player->SetPlayerIndex(0);
        player->SetTeam(1);
        player->SetLifeState(3);
        shell->GetGameSettings().m_BloodSpray = 1;
        // Hits are placed by these boxes. The one in the PlayerHitFX row, at (10, 40, 45), lies at
        // (0, 20, 15) from the model's place; the torso box ends at z = 10, and 10 is the depth
        // the expected call carries.
        core().SetModelNodeBoxes("models/soldier.abc", {{"r_wrist", {-1, -1, -1}, {1, 1, 1}},
                                                        {"torso", {-10, 0, -10}, {10, 40, 10}}});
        model = Object({10, 20, 30}, "models/soldier.abc");
        engine.Common()->SetObjectFlags(model, 0, OF_VISIBLE);
        gun = Object({50, 0, 0});
        // The gun hangs on the wrist of character 3, the same pair that the gun light rows name:
        // index 3 and this object. Digest reads this gun's flag word, so a cut light message that
        // marked it would show.
        core().AttachObjectToNode(model, gun, "r_wrist");
        objectA = Object({1, 2, 3});
        objectB = Object({1, 2, 13});
        // The local player has an entry in the shell's character table like the others. That is
        // why RoundReset expects wounds to be cleared for 0 as well as for 3, 5, 6 and 7.
        OtherPlayerClient* own = shell->AssignOtherPlayer(0);
        player->SetOwnEntry(own);
        own->SetTeam(1);
        OtherPlayerClient* three = shell->AssignOtherPlayer(3);
        three->SetModelObject(model);
        three->SetTeam(1);
        three->SetSpecialty(1);
        three->SetName("Three");
        // The cap is what the ClientHealthState row runs into: the message says 180, the
        // scoreboard is told 180, and the character keeps 100.
        three->SetHealthCap(100.0f);
        shell->AssignOtherPlayer(5)->SetTeam(2);
        shell->AssignOtherPlayer(6);
        shell->AssignOtherPlayer(7);
        // Has to stay the last step together with the console's clearing, since assigning
        // characters and entering the world leave calls and lines that would otherwise count
        // against the first delivery.
        trace().clear();
        core().ClearConsoleLines();
    }
    // Teams live in a global manager, so they are deleted whether or not this test added any. The
    // effect table is reset after the base class has taken the shell down, not while its effects
    // manager may still use the rows.
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        ClientShellTest::TearDown();
        FXManager::ResetTableForTests();
    }

    // At most one character less than the array holds is copied, so the record's last byte keeps
    // the value it was constructed with and a long file name is cut instead of running over.
    ObjectHandle Object(const Vector3& pos, const char* file = "") {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        std::strncpy(record.m_Filename, file, sizeof(record.m_Filename) - 1);
        return core().CreatePlainObject(record);
    }

public:
    using ClientShellTest::core;
    using ClientShellTest::engine;
    using ClientShellTest::shell;
    // The C4 defusal kit in the local player's objective slot, as the server hands it over.
    EquipItemBase* HoldKit() {
        // The kit comes in through the dispatch itself, so the inventory builds it as it does in
        // play. A row calls this inside `build`, which keeps the delivery out of the calls it is
        // later compared with.
        Deliver(MID_INVENTORY_ADD, MessageBytes(core()).B(79).O(nullptr).Get());
        auto* kit = dynamic_cast<EquipItemBase*>(player->GetInventoryClient().GetPresentItem(InventoryClient::kObjectiveSlot));
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning a pointer cannot do. A caller that uses the result has to allow for null.
        EXPECT_NE(kit, nullptr);
        return kit;
    }
    // The world's rotators 0-2, stopped and unbound (made once).
    void ThreeRotators() {
        ClientRotatorList* list = shell->m_pRotators;
        // The ASSERT ends just this helper and not the row. The row then goes on and fails again
        // in ExpectRotator, which copes with a missing list.
        ASSERT_NE(list, nullptr);
        while (list->Count() < 3) list->Add(Vector3(0, 1, 0), 90.0f, 10.0f, 20.0f, 0);
    }
    void ExpectRotator(int32_t position, int32_t state) {
        // A missing list and a missing position both end up as null and fail the same way. The
        // speed looked for, 2.5, is the second float of the two rotator rows; their first float,
        // 1.5, is not compared here.
        ClientRotator* rotator = shell->m_pRotators ? shell->m_pRotators->GetAt(position) : nullptr;
        ASSERT_NE(rotator, nullptr);
        EXPECT_EQ(rotator->m_hObject, objectA);
        EXPECT_EQ(rotator->m_State, state);
        EXPECT_EQ(rotator->m_PhaseStartSpeed, 2.5f);
    }
    // The level's teams 0, 1 and 2, read as its Team objects.
    void AddTeams() {
        // AddTeam takes no arguments: it reads the team from the object being described, so it has
        // to run inside the callback, once for each id.
        for (const char* id : {"0", "1", "2"}) {
            standin::PropertyValues properties = {{"Name", std::string("Team ") + id}, {"TeamID", id}};
            kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
        }
    }
    // The console lines telling of a dropped message.
    size_t DroppedLines() {
        size_t count = 0;
        // Each line adds one at most, however often the word occurs in it. The count runs from the
        // last clearing of the console, so a row that expects 1 also says that its `build` had
        // nothing dropped.
        for (const std::string& line : core().ConsoleLines()) count += line.find("dropped") != std::string::npos;
        return count;
    }
    // The id is passed beside the payload and is not part of it. The reader is destroyed when this
    // returns, so a handler must copy what it wants to keep.
    void Deliver(uint8_t id, const std::vector<uint8_t>& bytes) {
        auto reader = core().MakeReader(bytes);
        shell->OnMessage(id, reader.get());
    }
    // The seam calls since the last clear, without the two readers that see every message
    // and the widgets the HUD hides as its mode changes.
    static std::vector<std::string> Calls() {
        // The result is a copy, so clearing the trace afterwards does not disturb it. The two
        // readers are recognised by the start of their lines, because the recorded text can go on
        // after the name; the widget call is compared whole.
        std::vector<std::string> out;
        for (const std::string& call : trace())
            if (call.rfind("GuiManager::OnMessage", 0) != 0 && call.rfind("PlayerClient::OnMessage", 0) != 0 &&
                call != "Widget::Hide")
                out.push_back(call);
        return out;
    }
    // The length is checked first, so a missing or an extra call fails at once. For
    // "HUD_AddRadioLine 3 *" the nineteen characters before the star must agree and the rest is
    // free; for a lone "*" nothing is compared and any call passes.
    static bool Matches(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
        if (calls.size() != expected.size()) return false;
        for (size_t i = 0; i < calls.size(); ++i) {
            const std::string& want = expected[i];
            if (!want.empty() && want.back() == '*') {
                // A call shorter than the wanted start compares as different, so it fails and is
                // not taken for a match.
                if (calls[i].compare(0, want.size() - 1, want, 0, want.size() - 1) != 0) return false;
            } else if (calls[i] != want) {
                return false;
            }
        }
        return true;
    }
    // Everything a message could change that leaves no call behind.
    std::string Digest() {
        // The table test takes this text before and after each cut delivery and wants the two
        // equal. A handler that gives up halfway must not have changed anything yet, and most of
        // what it could change is a plain field that the trace does not show. State that a new
        // message touches belongs in here.
        std::string out;
        // snprintf cuts a longer line off instead of overrunning the buffer. Fields added to a
        // line must still fit, or a change in the last of them would go unnoticed.
        char line[256];
        for (int i = 0; i < kOtherPlayerCount; ++i) {
            // The whole table is walked and not just the assigned characters, so a cut message
            // that writes to an unused entry shows up as well.
            const OtherPlayerClient& c = shell->m_OtherPlayers[i];
            std::snprintf(line, sizeof(line), "%d:%d %d %d %d %g %g %g %u %u %d %s %d %d %d %u|", i, c.m_PlayerIndex,
                          c.m_Team, c.m_Specialty, c.m_LifeState, c.m_Health, c.m_HealLimit, c.m_HealthCap, c.m_Ping,
                          c.m_ObjectiveMark, c.m_Gassed, c.m_Name, c.m_hModel ? 1 : 0, c.m_Status1, c.m_Status2,
                          c.m_ClientId);
            out += line;
        }
        Vector3 pos;
        engine.GetObjectPos(model, &pos);
        // Single values of the shell, the engine and the player share one line: votes, the pending
        // transition, how often the engine's input was cleared, where character 3's model stands,
        // the active commands and the gun's flag word.
        std::snprintf(line, sizeof(line), "%d %d %d %d %d %d %d %g %g %g %u %u", shell->m_VoteYes, shell->m_VoteNo,
                      shell->m_PendingTransition, shell->IsWorldActive(), g_bWorldLoading, engine.ClearInputCount(),
                      player->GetPlayerIndex(), pos.x, pos.y, pos.z, g_ActiveCommands.words[0],
                      engine.GetObjectClientFlagWord(gun));
        out += line;
        for (int id = 0; id < SecurityCameraBase::kCameraCount; ++id) out += std::to_string(SecurityCameraBase::GetTeam(id));
        // The number of messages sent to the server is part of the state, since an answer sent
        // before the whole message was read would be a change too.
        out += std::to_string(engine.ClientMessages().size());
        return out + SoundDigest() + FXDigest();
    }

    // The sound layer's state: samples playing, delayed sounds, speakers on,
    // vehicle loops silenced, the ridden vehicle, decoded voice.
    static std::string SoundDigest() {
        // Counting the flat samples first lets the sound manager work off its waiting requests.
        // Sounds asked for earlier have therefore become samples in the digest before a cut as
        // well as in the one after it, and do not look like a change.
        std::string out = "|" + std::to_string(Playing(false)) + " ";
        for (const std::string& at : Playing3D()) out += at + ",";
        out += " " + std::to_string(DelayedSoundQueue::ActiveCount()) + " ";
        for (int32_t i = 0; i < SpeakerCount(); ++i) out += Speaker(i)->m_Off ? "0" : "1";
        // Keys 0 to 7 are looked up and a key without a vehicle adds no letter. The rows add three
        // vehicles at the most.
        for (int32_t key = 0; key < 8; ++key)
            if (const VehicleSound* vehicle = FindVehicleSoundByKey(key)) out += vehicle->m_Silenced ? "s" : "a";
        out += RiddenVehicle() ? "r" : "-";
        if (VoipChannel* channel = VoiceSounds::Channel()) out += channel->DecodedFilled(0) ? "v" : "-";
        return out;
    }
    // The samples playing once the sound thread's pass has run: 2-D ones counted, 3-D ones by position.
    static int Playing(bool is3D) {
        g_pSoundManager->ServiceRequests();
        int count = 0;
        for (const sndsys::SampleView& view : sndsys::Samples())
            count += view.is3D == is3D && view.status == SND_STATUS_PLAYING ? 1 : 0;
        return count;
    }
    // The manager's slots are walked, and not the samples, because the position is kept in the
    // slot. The places come out in slot order, and a place appears once for each sound playing
    // there.
    static std::vector<std::string> Playing3D() {
        g_pSoundManager->ServiceRequests();
        std::vector<std::string> out;
        for (int i = 0; i < g_pSoundManager->SlotCount(); ++i) {
            const Sample3D& slot = g_pSoundManager->m_Samples3D[i];
            sndsys::SampleView view;
            // A slot counts when it is in use, its sample still exists and that sample is playing.
            // One that is taken but has finished would otherwise be reported as heard.
            if (slot.m_Free || !sndsys::SampleOf(slot.m_hSample, &view) || view.status != SND_STATUS_PLAYING) continue;
            char at[64];
            std::snprintf(at, sizeof(at), "%g %g %g", slot.m_Position.x, slot.m_Position.y, slot.m_Position.z);
            out.emplace_back(at);
        }
        return out;
    }
    // Speakers 0 .. count-1 at (i, 0, 0), off; vehicle loops with their keys.
    static void AddSpeakers(int32_t count) {
        // Speaker i stands at x = i, so a place reported by Playing3D names its speaker: "2 0 0"
        // is speaker 2.
        for (int32_t i = 0; i < count; ++i)
            KnSound_AddSpeaker("sounds\\game\\loop500.wav", Vector3(static_cast<float>(i), 0, 0), 100, 1.0f, 50.0f,
                               false, 0.0f, 0.0f, false);
    }
    void AddVehicles(int32_t count) {
        // The sound layer hands out the keys. They are stored in the order of adding, so that a
        // row can write a real key into its payload without assuming how keys are numbered.
        for (int32_t i = 0; i < count; ++i)
            vehicleKeys.push_back(KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 300.0f, false, true));
    }

    // The effects manager's state: active effects (row, place, persistence),
    // world decals by object, shard groups and run-time rows in use.
    std::string FXDigest() {
        // One entry for each active effect in list order, then the decals on A and in all, the
        // shard groups, and a letter for each run-time row in use. A cut message that makes, moves
        // or removes an effect changes the text.
        FXManager& fx = shell->GetFXManager();
        std::string out = "|fx";
        char line[128];
        for (LinkedListNode* node = fx.m_Active.m_pHead; node; node = node->m_pNext) {
            const auto* effect = static_cast<const SpriteFXInstance*>(node->m_pData);
            std::snprintf(line, sizeof(line), " %d@%g,%g,%g%s", effect->m_Sfx, effect->m_Pos.x, effect->m_Pos.y,
                          effect->m_Pos.z, (effect->m_Flags & kFXPersistent) ? "p" : "");
            out += line;
        }
        out += " decals" + std::to_string(DecalsOn(objectA)) + "," + std::to_string(fx.m_WorldDecals.m_nCount);
        out += " shards" + std::to_string(fx.m_ShardGroups.m_nCount);
        for (int32_t used : fx.m_DynamicRowUsed) out += used ? "d" : "";
        return out;
    }
    // The active effects of a row.
    std::vector<const SpriteFXInstance*> Effects(int32_t sfx) {
        // One request can make several instances of a row, as SpriteFXTable's count says, hence a
        // list. The pointers lead into the manager's live effects and are good until something is
        // delivered or cleared.
        std::vector<const SpriteFXInstance*> out;
        for (LinkedListNode* node = shell->GetFXManager().m_Active.m_pHead; node; node = node->m_pNext)
            if (static_cast<const SpriteFXInstance*>(node->m_pData)->m_Sfx == sfx)
                out.push_back(static_cast<const SpriteFXInstance*>(node->m_pData));
        return out;
    }
    // For rows where the place is what matters and the direction is left alone: a point within a
    // thousandth of a unit counts as the same place.
    size_t EffectsAt(int32_t sfx, const Vector3& pos) {
        size_t count = 0;
        for (const SpriteFXInstance* effect : Effects(sfx)) count += (effect->m_Pos - pos).Length() < 1e-3f ? 1 : 0;
        return count;
    }
    // The row's effects (as many as it makes together) at `pos` facing
    // `normal`, free or on `object`.
    void ExpectEffect(int32_t sfx, const Vector3& pos, const Vector3& normal, ObjectHandle object = nullptr) {
        const auto effects = Effects(sfx);
        // Without this the loop below would have nothing to check and a missing effect would pass.
        // The digest in the message shows which effects were active instead.
        ASSERT_FALSE(effects.empty()) << "effect " << sfx << FXDigest();
        for (const SpriteFXInstance* effect : effects) {
        const SpriteFXInstance& e = *effect;
        EXPECT_NEAR(e.m_Pos.x, pos.x, 1e-3f);
        EXPECT_NEAR(e.m_Pos.y, pos.y, 1e-3f);
        EXPECT_NEAR(e.m_Pos.z, pos.z, 1e-3f);
        EXPECT_NEAR(e.m_Normal.x, normal.x, 2e-2f);  // directions travel compressed
        EXPECT_NEAR(e.m_Normal.y, normal.y, 2e-2f);
        EXPECT_NEAR(e.m_Normal.z, normal.z, 2e-2f);
        EXPECT_EQ(e.m_hObject, object);
        // The attached flag and the object must agree: an effect riding on an object has both and
        // a free one has neither.
        EXPECT_EQ((e.m_Flags & kFXAttached) != 0, object != nullptr);
        }
    }
    // A world decal lying on the object.
    void AddDecal(ObjectHandle object) {
        const Vector3 normal(0, 1, 0);
        // Asserted because most callers go on to check that decals are gone. If none had been
        // made, that check would pass without proving anything.
        ASSERT_NE(shell->GetFXManager().CreateDecal(329, ObjectPosition(object), -1, object, 1.0f, 0, &normal), nullptr);
    }
    int32_t DecalsOn(ObjectHandle object) {
        int32_t count = 0;
        for (LinkedListNode* node = shell->GetFXManager().m_WorldDecals.m_pHead; node; node = node->m_pNext)
            count += static_cast<const WorldDecal*>(node->m_pData)->m_hObject == object ? 1 : 0;
        return count;
    }
    Vector3 ObjectPosition(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos;
    }
    // What a round or world reset clears: decals on A and B, a passing effect
    // (330) and a persistent one (12), which stays.
    void AddRoundEffects() {
        // Two decals on different objects, because a reset has to clear all of them, unlike the
        // single-object messages that leave the decal on B alone.
        AddDecal(objectA);
        AddDecal(objectB);
        SpriteFXRequest passing;
        passing.m_Sfx = 330;
        passing.m_Pos = Vector3(4, 5, 6);
        passing.m_Normal = Vector3(0, 1, 0);
        ASSERT_NE(shell->GetFXManager().CreateSpriteFX(passing), nullptr);
        // Copied from the passing effect so that the two share place and direction and differ in
        // row and flags. What stays after the reset then stays because it is persistent.
        SpriteFXRequest persistent = passing;
        persistent.m_Sfx = 12;
        persistent.m_Flags = kFXPrimary | kFXPersistent;
        ASSERT_NE(shell->GetFXManager().CreateSpriteFX(persistent), nullptr);
        // Set off at the camera's own place, so distance cannot weaken it to nothing, and asserted
        // to be running. The zero found after the reset is then the work of the reset.
        shell->GetFXManager().ShakeCamera(UTIL_ObjectPos(shell->GetCamera()), 300.0f, 2.0f);
        ASSERT_GT(shell->GetFXManager().m_ShakeTime, 0.0f);
    }
    void ExpectRoundEffectsCleared() {
        EXPECT_EQ(shell->GetFXManager().m_ShakeTime, 0.0f) << "a blast of the last round shakes no more";
        EXPECT_EQ(shell->GetFXManager().m_WorldDecals.m_nCount, 0);
        EXPECT_TRUE(Effects(330).empty());
        // The exact number is compared with the table, so the check fails if the reset removes
        // some of the persistent instances and also if it makes them a second time.
        EXPECT_EQ(Effects(12).size(), static_cast<size_t>(SpriteFXTable[12].count)) << "the persistent effect stays";
    }
    // A solid glass pane at (0, 50, 0) with a decal on it.
    ObjectHandle Pane() {
        // The handle is kept in the fixture as well as returned, because the row's check runs long
        // after `build` and has to find the same pane. Its place is what the breaking sound is
        // expected at, "0 50 0".
        ObjectCreateRecord record;
        record.m_Flags = OF_VISIBLE | OF_SOLID;
        record.m_Flags2 = 0x1000;
        record.m_Pos = Vector3(0, 50, 0);
        pane = engine.CreateObject(&record);
        AddDecal(pane);
        return pane;
    }

    // A hidden bomb model at (7, 8, 9) with a socket for its glow.
    ObjectHandle Bomb() {
        // The socket belongs to the model file and is set before an object uses it. It has a
        // default transform, so the glow is expected at the bomb's own place, (7, 8, 9).
        core().SetModelSocket("models/bomb.abc", "glow", Transform());
        bomb = Object({7, 8, 9}, "models/bomb.abc");
        return bomb;
    }

    PlayerClient* player = nullptr;
    // Null until Pane or Bomb is called; `build` fills them and `check` reads them afterwards.
    ObjectHandle pane = nullptr, bomb = nullptr;
    // In order of adding: vehicleKeys[2] is the third vehicle's key. A row sends a key as a single
    // byte.
    std::vector<int32_t> vehicleKeys;
    ObjectHandle model = nullptr, gun = nullptr, objectA = nullptr, objectB = nullptr;
};

// Joins the world of the fixture with one row as parameter. DispatchEdgeTest below is the same
// pair under its own name, so that its rows can run through a different test body, one without the
// cuts.
class DispatchTableTest : public DispatchFixture, public ::testing::WithParamInterface<DispatchCase> {};

// The calls that a round's start and a restart have in common. The steps that differ go between
// the wounds and the closing fade: one inventory reset for the start, three calls on the player
// and the HUD for the restart. Wounds are cleared in index order for the five characters SetUp
// assigns.
std::vector<std::string> RoundReset(std::vector<std::string> localSteps) {
    std::vector<std::string> calls = {"IntelHud_ResetViews", "HUD_SetTimedText  0 00000000", "PlayerDamage::ClearWounds 0",
                                      "PlayerDamage::ClearWounds 3", "PlayerDamage::ClearWounds 5",
                                      "PlayerDamage::ClearWounds 6", "PlayerDamage::ClearWounds 7"};
    calls.insert(calls.end(), localSteps.begin(), localSteps.end());
    for (const char* call : {"HUD_Fade 0 0.3", "IRSkins::ClearCache"}) calls.emplace_back(call);
    return calls;
}

using F = DispatchFixture;
using M = MessageBytes;

// The table is made before any fixture exists, so its lambdas capture nothing and reach the world
// through their first parameter. Each row's `build` and `check` run on the same fixture object.
const std::vector<DispatchCase> kDispatchCases = {
    {"WeaponFire", MID_WEAPON_FIRE, [](F&, M& m) { m.B(3); }, {"OtherPlayerClient::OnShootOnce 3"}},
    {"BurstStart", MID_WEAPON_BURST_START, [](F&, M& m) { m.B(3); }, {"OtherPlayerClient::OnStartBurstFire 3"}},
    // A remote gun's sound travels: queued by its distance.
    {"DryFire", MID_WEAPON_DRY_FIRE, [](F&, M& m) { m.B(3).B(7); }, {}, SIZE_MAX, {},
     [](F&) {
         // An ASSERT inside a lambda leaves just the lambda, which is enough here because nothing
         // follows the check in the test body.
         ASSERT_NE(WeaponSounds::s_pGuns, nullptr);
         // The gun row is the payload's second byte, 7. Finding this gun's own file in the queue
         // shows that the sound waiting there is the right one and not just some sound.
         const SoundName* dryFire = WeaponSounds::s_pGuns[7].m_pHandling[7];
         ASSERT_NE(dryFire, nullptr);
         EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 1);
         EXPECT_GE(DelayedSoundQueue::CountdownOf(dryFire->m_pFile), 0);
     }},
    {"FireAuto", MID_WEAPON_FIRE_AUTO, [](F&, M& m) { m.B(3); }, {"OtherPlayerClient::OnStartAutoFire 3"}},
    {"FireStop", MID_WEAPON_FIRE_STOP, [](F&, M& m) { m.B(3); }, {"OtherPlayerClient::OnStopFire 3"}},
    {"DamageDecal", MID_PLAYER_DAMAGE_DECAL, [](F&, M& m) { m.B(3).B(1).B(2).B(3).B(4); },
     {"PlayerDamage::OnDamageMessage 3"}, 1},
    // White for 200/255 of 10 s, fading as long; deaf for 100/255 of a second.
    {"Flash", MID_FLASH_EFFECT, [](F&, M& m) { m.B(200).B(100); }, {"HUD_Flash 16777215 255 0 7.84314 7.84314"},
     SIZE_MAX, {}, [](F&) { EXPECT_EQ(KnSound_GetDeafness().remaining, 392); }},
    {"Deafen", MID_DEAFEN, [](F&, M& m) { m.B(51); }, {}, SIZE_MAX, {},
     [](F&) {
         // 51 of 255 steps of a second is 0.2 s, kept as 200 ms. The 100 steps in the Flash row
         // come to 392.16 ms and are kept as 392.
         EXPECT_TRUE(KnSound_GetDeafness().active);
         EXPECT_EQ(KnSound_GetDeafness().remaining, 200);
     }},
    // Effects at an object take its decals away; decals elsewhere stay.
    {"DestructibleBreak", MID_DESTRUCTIBLE_BREAK,
     [](F& f, M& m) {
         f.AddDecal(f.objectA);
         f.AddDecal(f.objectB);
         m.W(331).O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         // This message names no breaker, so there is no line to follow and the effect faces
         // straight up.
         f.ExpectEffect(331, {1, 2, 3}, {0, 1, 0});
         EXPECT_EQ(f.DecalsOn(f.objectA), 0);
         EXPECT_EQ(f.DecalsOn(f.objectB), 1);
     }},
    {"SpriteFXAtObject", MID_SPRITE_FX_AT_OBJECT, [](F&, M& m) { m.W(330).VB({4, 5, 6}).Dir({0, 0, 1}); }, {}, SIZE_MAX,
     {}, [](F& f) { f.ExpectEffect(330, {4, 5, 6}, {0, 0, 1}); }},
    {"DestructibleState", MID_DESTRUCTIBLE_STATE,
     [](F& f, M& m) {
         f.AddDecal(f.objectA);
         m.W(100).O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         // Along z here, and not up as in DestructibleBreak, although both messages carry just a
         // row and an object.
         f.ExpectEffect(100, {1, 2, 3}, {0, 0, 1});
         EXPECT_EQ(f.DecalsOn(f.objectA), 0);
     }},
    // From B toward A, at A.
    {"SpriteFX", MID_SPRITE_FX,
     [](F& f, M& m) {
         f.AddDecal(f.objectA);
         f.AddDecal(f.objectB);
         m.W(331).O(f.objectA).O(f.objectB);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         // A minus B is (1, 2, 3) - (1, 2, 13) = (0, 0, -10), which becomes the direction (0, 0,
         // -1).
         f.ExpectEffect(331, {1, 2, 3}, {0, 0, -1});
         EXPECT_EQ(f.DecalsOn(f.objectA), 0);
         EXPECT_EQ(f.DecalsOn(f.objectB), 1);
     }},
    // A breaker gone before the message is read leaves no line to follow:
    // straight up, not along A's place seen from the world's origin.
    {"SpriteFXBreakerGone", MID_SPRITE_FX,
     [](F& f, M& m) {
         f.AddDecal(f.objectA);
         m.W(331).O(f.objectA).O(nullptr);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         // The decal on A goes in this case too: losing the breaker changes the direction and
         // nothing else.
         f.ExpectEffect(331, {1, 2, 3}, {0, 1, 0});
         EXPECT_EQ(f.DecalsOn(f.objectA), 0);
     }},
    // Without a breaker the shards fly up; the pane's decals go.
    {"BreakGlass", MID_BREAK_GLASS, [](F& f, M& m) { m.O(f.Pane()).O(nullptr); }, {}, SIZE_MAX, {},
     [](F& f) {
         // Shards use run-time rows, so they are counted over the whole range behind the defined
         // ones. Their number is not fixed, which is why the row accepts four to six.
         int32_t shards = 0;
         for (int32_t sfx = kSpriteFXDefinedRows; sfx < kSpriteFXTableRows; ++sfx)
             shards += static_cast<int32_t>(f.Effects(sfx).size());
         EXPECT_GE(shards, 4);
         EXPECT_LE(shards, 6);
         EXPECT_EQ(f.DecalsOn(f.pane), 0);
         EXPECT_EQ(F::Playing3D(), std::vector<std::string>{"0 50 0"}) << "the breaking sound";
     }},
    {"GasStartLocal", MID_GAS_EFFECT_START, [](F&, M& m) { m.B(0); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_TRUE(f.shell->GetFXManager().IsGasEffectActive()); }},
    {"GasStartOther", MID_GAS_EFFECT_START, [](F&, M& m) { m.B(5); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(5)->m_Gassed, 1); }},
    {"GasStop", MID_GAS_EFFECT_STOP, [](F&, M& m) { m.B(0); }, {"HUD_Fade 0 0.3"}},
    {"GasEnd", MID_GAS_EFFECT_END, [](F&, M& m) { m.B(0); }, {}, SIZE_MAX, {},
     [](F& f) {
         // The end is sent without a start before it, so both values come from this one message.
         EXPECT_TRUE(f.shell->GetFXManager().m_GasEnding);
         EXPECT_EQ(f.shell->GetFXManager().m_GasRunOutTime, 7.5f);
     }},
    {"LightOn2", MID_GUN_LIGHT_STATE_1, [](F& f, M& m) { m.B(3).O(f.gun); }, {"FXManager::SetLightState 2 1 1"}, 1, {},
     [](F& f) { EXPECT_EQ(f.engine.GetObjectClientFlagWord(f.gun) & 1u, 1u); }},
    {"LightOff2", MID_GUN_LIGHT_STATE_2, [](F&, M& m) { m.B(3); }, {"FXManager::SetLightState 2 0 0"}},
    {"LightOn1", MID_GUN_LIGHT_STATE_3, [](F& f, M& m) { m.B(3).O(f.gun); }, {"FXManager::SetLightState 1 1 1"}, 1},
    {"LightOff1", MID_GUN_LIGHT_STATE_4, [](F&, M& m) { m.B(3); }, {"FXManager::SetLightState 1 0 0"}},
    // The kit takes the defuse time and the fuse's seconds; the bomb's own model is hidden.
    {"BombPickup", MID_BOMB_PICKUP,
     [](F& f, M& m) {
         // The kit must be in the slot first, for without it the message does nothing, as
         // BombPickupWithoutAKit shows. A is then made visible, since hiding it could not be seen
         // otherwise.
         f.HoldKit();
         f.engine.Common()->SetObjectFlags(f.objectA, 0, OF_VISIBLE);
         m.B(4).B(5).O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         auto* kit = dynamic_cast<EquipItemBase*>(f.player->GetInventoryClient().GetItem(InventoryClient::kObjectiveSlot));
         ASSERT_NE(kit, nullptr);
         // The first byte sets the whole length and the second the countdown. They differ, 4 and
         // 5, so that a swap of the two would fail.
         EXPECT_EQ(kit->m_CountdownLength, 4.0f);
         EXPECT_EQ(kit->m_Countdown, 5.0f);
         uint32_t flags = 0;
         f.engine.Common()->GetObjectFlags(f.objectA, 0, &flags);
         EXPECT_EQ(flags & OF_VISIBLE, 0u);
     }},
    {"C4Decal", MID_C4_DECAL, [](F& f, M& m) { f.HoldKit(); m.B(2); }, {"EquipmentItemClient::AddC4Decal 2"}},
    // The glow rides on the bomb, which is marked as carrying an effect.
    // The bomb is shown, its glow rides on its socket and marks it as carrying an effect.
    {"BombFX", MID_BOMB_FX, [](F& f, M& m) { m.O(f.Bomb()).B(1); }, {}, SIZE_MAX, {},
     [](F& f) {
         f.ExpectEffect(53, {7, 8, 9}, {0, 0, 0}, f.bomb);
         EXPECT_EQ(f.engine.GetObjectClientFlagWord(f.bomb) & 1u, 1u);
     }},
    // A planted bomb glows on its socket, asks the server for its time left and shows 9.
    {"PlantedItemFX", MID_PLANTED_ITEM_FX, [](F& f, M& m) {
         m.O(f.Bomb()).W(4).B(9);
         f.engine.Common()->SetObjectFlags(f.bomb, 0, OF_VISIBLE);
     }, {}, SIZE_MAX, {},
     [](F& f) {
         f.ExpectEffect(53, {7, 8, 9}, {0, 0, 0}, f.bomb);
         ASSERT_FALSE(f.engine.ClientMessages().empty());
         // Asking is half of the exchange; the server's answer to it is played by the ItemTimeLeft
         // row.
         EXPECT_EQ(f.engine.ClientMessages().back().id, MID_ITEM_TIME_LEFT);
         ASSERT_NE(f.shell->GetFXManager().m_ObjectFX.m_pHead, nullptr);
         EXPECT_EQ(static_cast<ObjectFXRecord*>(f.shell->GetFXManager().m_ObjectFX.m_pHead->m_pData)->m_Countdown, 9);
     }},
    // A smoke cloud rides on its grenade.
    {"GrenadeDetonate", MID_GRENADE_DETONATE, [](F& f, M& m) {
         f.engine.Common()->SetObjectFlags(f.objectA, 0, OF_VISIBLE);
         m.O(f.objectA).W(1).W(88);
     }, {}, SIZE_MAX, {},
     [](F& f) { f.ExpectEffect(88, {1, 2, 3}, {0, 1, 0}, f.objectA); }},
    {"PlayerHitFX", MID_PLAYER_HIT_FX, [](F&, M& m) { m.B(3).B(1).B(20).VB({10, 40, 45}).Dir({0, 0, -1}); },
     {"OtherPlayerClient::StartAttachedFX 3 20 0 0 10 1"}, SIZE_MAX, {},
     [](F& f) { f.ExpectEffect(332, {10, 40, 45}, {0, 0, -1}); }},
    {"CameraShake", MID_CAMERA_SHAKE, [](F&, M& m) { m.VC({1, 2, 3}).W(300).B(9); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_GT(f.shell->GetFXManager().m_ShakeTime, 0.4f); }},
    {"LawFired", MID_LAW_FIRED, [](F&, M& m) { m.B(69).B(3); },
     {"EquipmentItemClient::OtherPlayerFireLAW", "CharacterNodeControl::ApplySkeletonRecoil 3 69"}, SIZE_MAX,
     {"EquipmentItemClient::OtherPlayerFireLAW"}},
    {"HitFX", MID_HIT_FX, [](F&, M& m) { m.W(331).VB({1, 2, 3}).Dir({0, 1, 0}); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_GT(f.EffectsAt(331, {1, 2, 3}), 0u); }},
    {"HitFX2", MID_HIT_FX_2, [](F&, M& m) { m.W(388).VB({1, 2, 3}).Dir({0, 1, 0}); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_GT(f.EffectsAt(388, {1, 2, 3}), 0u); }},
    // Rotator 2 of three: bound to A, its ramp started or stopped from speed 2.5.
    {"RotatorStart", MID_ROTATOR_START,
     [](F& f, M& m) {
         // Made while the payload is written, so the rotators exist for every cut. The third one
         // is addressed, which tells a handler using the position from one that takes the first or
         // an unbound one.
         f.ThreeRotators();
         m.B(0).B(2).O(f.objectA).F(1.5f).F(2.5f);
     },
     {}, SIZE_MAX, {}, [](F& f) { f.ExpectRotator(2, RotatorBase::ACCELERATING); }},
    {"RotatorStop", MID_ROTATOR_STOP,
     [](F& f, M& m) {
         f.ThreeRotators();
         m.B(0).B(2).O(f.objectA).F(1.5f).F(2.5f);
     },
     {}, SIZE_MAX, {}, [](F& f) { f.ExpectRotator(2, RotatorBase::DECELERATING); }},
    {"RemoveDecals", MID_REMOVE_DECALS,
     [](F& f, M& m) {
         f.AddDecal(f.objectA);
         f.AddDecal(f.objectB);
         m.O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         // The message is about one object, so the decal on B proves that the handler does not
         // simply clear the whole list.
         EXPECT_EQ(f.DecalsOn(f.objectA), 0);
         EXPECT_EQ(f.DecalsOn(f.objectB), 1);
     }},
    {"CameraShake2", MID_CAMERA_SHAKE_2, [](F& f, M& m) { m.O(f.objectA).W(300).B(9); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_GT(f.shell->GetFXManager().m_ShakeTime, 0.4f); }},
    {"BombFXRemove", MID_BOMB_FX_REMOVE, [](F&, M&) {}, {}},
    // The record of a planted timed charge takes the server's answer.
    {"ItemTimeLeft", MID_ITEM_TIME_LEFT,
     [](F& f, M& m) {
         // A record is taken by hand in place of planting a charge. The answer carries an object
         // and its seconds, so the handler has to find a record that is already there for that
         // object.
         ObjectFXRecord* record = f.shell->GetFXManager().TakeObjectFXRecord();
         record->m_hObject = f.objectA;
         record->m_Kind = 7;
         m.O(f.objectA).B(5);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         EXPECT_EQ(static_cast<ObjectFXRecord*>(f.shell->GetFXManager().m_ObjectFX.m_pHead->m_pData)->m_Countdown, 5);
     }},
    {"Motd", MID_MOTD, [](F&, M& m) { m.S("Welcome"); }, {"MotdPage::SetText Welcome"}},
    {"ClientStateAccepted", MID_CLIENT_STATE, [](F&, M& m) { m.B(1); }, {"InGameMenu::OnClassReply 1"}},
    {"ClientStateRefused", MID_CLIENT_STATE, [](F&, M& m) { m.B(0).D(1834); },
     // The box's cursor masks the mouse bindings.
     {"GUI_MessageBox |Error", "GetDeviceBindings", "InGameMenu::OnClassReply 0"}},
    // The GUI manager goes first: back to the saved in-game screen.
    {"RoundStart", MID_ROUND_START, [](F& f, M&) { f.AddRoundEffects(); },
     [] {
         // The shared reset with one local step; the screen call goes in front because it comes
         // from a reader that runs ahead of the reset.
         std::vector<std::string> calls = RoundReset({"InventoryClient::ResetAll"});
         calls.insert(calls.begin(), "GUI_SetScreen 3");
         return calls;
     }(),
     SIZE_MAX, {},
     [](F& f) {
         f.ExpectRoundEffectsCleared();
         ASSERT_FALSE(f.engine.ClientMessages().empty());
         // The reset's last message to the server is the slot selection, so looking at the end of
         // the list is enough.
         EXPECT_EQ(f.engine.ClientMessages().back().id, MID_SELECT_SLOT);
         EXPECT_EQ(f.engine.ClientMessages().back().bytes, (std::vector<uint8_t>{255}));  // nothing held
     }},
    {"HudMetersReset", MID_HUD_METERS_RESET, [](F&, M&) {},
     {"HUD_SetRoundTimer 0", "HUD_SetTtdTimer 0", "IntelHud_SetTimer 0", "InventoryClient::HolsterAll"}},
    {"ObjectiveStateWithoutObjective", MID_OBJECTIVE_STATE, [](F&, M& m) { m.B(1).B(0).B(1).B(1); }, {}},
    {"WorldReset", MID_WORLD_RESET, [](F& f, M&) { f.AddRoundEffects(); },
     {"VisionMode::SetActive 0", "PlayerDamage::ClearActor", "PlayerDamage::ClearActor", "PlayerDamage::ClearActor",
      "PlayerDamage::ClearActor", "PlayerDamage::ClearActor", "InventoryClient::ResetAll",
      "HUD_Fade 0 0.3", "InGameMenu::OnTeamReply -1", "InGameMenu::OnClassReply -1",
      "InGameMenu::GotoPage", "GUI_SetScreen 3", "GUI_ShowInGame", "GetDeviceBindings", "GuiManager::ResetTargetIndex"},
     SIZE_MAX, {}, [](F& f) { f.ExpectRoundEffectsCleared(); }},
    {"ServerPassword", MID_SERVER_PASSWORD, [](F&, M&) {}, {}, SIZE_MAX, {},
     [](F& f) {
         // The message has no fields and so nothing to cut; the row is about the reply, which has
         // to go out under the same id.
         ASSERT_FALSE(f.engine.ClientMessages().empty());
         const standin::ClientSentMessage& sent = f.engine.ClientMessages().back();
         EXPECT_EQ(sent.id, MID_SERVER_PASSWORD);
         EXPECT_EQ(sent.flags, 0x80u);
         EXPECT_TRUE(sent.object);
         standin::MessageDecoder decoder(f.engine.GetCore(), sent.bytes);
         EXPECT_EQ(decoder.String(), " ");
     }},
    {"PlayerTexture", MID_PLAYER_TEXTURE, [](F&, M& m) { m.B(3).B(0).B(9); }, {"OtherPlayerClient::ReceiveBadgeTexture 3"},
     1},
    // Teams 1 and 2 become each other's partners; team 0 keeps none.
    {"VipState", MID_VIP_STATE, [](F& f, M& m) { f.AddTeams(); m.B(1).B(2); }, {}, SIZE_MAX, {},
     [](F&) {
         EXPECT_EQ(g_ClientTeamManager.FindTeam(1)->m_AlliedTeam, 2);
         EXPECT_EQ(g_ClientTeamManager.FindTeam(2)->m_AlliedTeam, 1);
         EXPECT_EQ(g_ClientTeamManager.FindTeam(0)->m_AlliedTeam, -1);
     }},
    {"TimedAction", MID_TIMED_ACTION, [](F&, M& m) { m.W(1500).W(2); }, {"PlayerClient::StartTimedAction 1.5 2"}},
    {"Say", MID_SAY, [](F&, M& m) { m.S("hello").B(3); }, {"HUD_AddChatLine 3 hello 0"}},
    {"TeamSay", MID_TEAM_SAY, [](F&, M& m) { m.S("go").B(5); }, {"HUD_AddChatLine 5 go 1"}},
    {"Progress", MID_PROGRESS, [](F&, M& m) { m.F(0.5f).F(4.0f); }, {"HUD_StartProgressBar 4"}},
    {"ProgressHidden", MID_PROGRESS, [](F&, M& m) { m.F(-1.0f).F(4.0f); }, {"HUD_StartProgressBar -1"}},
    {"BindSecurityCam", MID_BIND_SECURITYCAM,
     [](F& f, M& m) {
         // Bound before under another name, so the new name takes the old one's place.
         StringHandle old = g_pEngine->CreateHString("Yard");
         // The table test wants as many live strings after the delivery as before it. Since camera
         // 2 already has a name, the new one replaces it and the count holds; a first binding
         // would add a string and fail the row. The handle can be freed at once, because the
         // camera does not depend on the caller's.
         SetSecurityCamera(nullptr, 2, 0, old, 0.0f, 0.0f);
         g_pEngine->FreeHString(old);
         m.O(f.objectA).B(2).B(1).B(1).S("Gate");
     },
     {"StatusBoard_OnSecurityCamBound 2"}, SIZE_MAX, {}, [](F& f) {
         const SecurityCameraRecord* camera = SecurityCameraBase::Get(2);
         EXPECT_EQ(camera->m_hObject, f.objectA);
         EXPECT_EQ(camera->m_Team, 1);
         EXPECT_STREQ(GetSecurityCameraName(2), "Gate");
     }},
    {"CommandeerSecurityCam", MID_COMMANDEER_SECURITYCAM, [](F&, M& m) { m.B(2).B(1).B(0); },
     {"HUD_SetTimedText  5 ff00ff00"}, SIZE_MAX, {}, [](F&) { EXPECT_EQ(SecurityCameraBase::GetTeam(2), 1); }},
    {"SetWaypoint", MID_SET_WAYPOINT, [](F&, M& m) { m.B(1).V({1, 2, 3}); }, {}, SIZE_MAX, {},
     [](F&) {
         EXPECT_TRUE(g_ClientIntelWaypoints.IsInUse(1));
         EXPECT_EQ(g_ClientIntelWaypoints.m_Records[1].m_Pos, Vector3(1, 2, 3));
     }},
    {"ClearWaypoint", MID_CLEAR_WAYPOINT,
     [](F&, M& m) {
         // Set beforehand, since clearing an unused waypoint would leave nothing to see.
         g_ClientIntelWaypoints.SetWaypoint(1, Vector3(1, 2, 3));
         m.B(1);
     },
     {}, SIZE_MAX, {}, [](F&) { EXPECT_FALSE(g_ClientIntelWaypoints.IsInUse(1)); }},
    {"NodeBias", MID_NODE_BIAS, [](F&, M& m) { m.B(3).B(-2); }, {"OtherPlayerClient::SetNodeBias 3 -2"}},
    // The local player's handshake: with no teams known it opens the in-game screen.
    // The HUD applies the decal pool's size: its first build; shown, it asks for the view model.
    {"ClientJoined", MID_CLIENT_JOINED, [](F&, M& m) { m.B(0).B(1).B(1); },
     [] {
         std::vector<std::string> calls = {"GUI_SetScreen 4", "GUI_ShowInGame"};
         // One object is created for each decal of the default pool, so the expected list grows
         // with that constant and need not be edited when it changes.
         calls.insert(calls.end(), FXManager::kDefaultWorldDecals, "CreateObject");
         calls.push_back("ViewModel::SetDrawViewModel 1");  // the HUD shown
         return calls;
     }(),
     0},
    {"PlayerLeft", MID_PLAYER_LEFT, [](F&, M& m) { m.B(6); },
     {"LSDDataBase::SetKind 6 0", "LSDDataBase::SetValue 6 0", "PlayerDamage::ClearActor", "StatusBoard_RemoveClient 6",
      "OtherPlayerClient::Reset", "PlayerDamage::ClearActor", "FXManager::SetLightState 2 0 0",
      "FXManager::SetLightState 1 0 0"},
     SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(6)->GetPlayerIndex(), -1); }},
    // The team page drops a player who leaves a team: the place he held is free.
    {"PlayerLeftFromATeam", MID_PLAYER_LEFT, [](F& f, M& m) { f.shell->GetOtherPlayer(6)->SetTeam(1); m.B(6); },
     {"LSDDataBase::SetKind 6 0", "LSDDataBase::SetValue 6 0", "PlayerDamage::ClearActor", "StatusBoard_RemoveClient 6",
      "OtherPlayerClient::Reset", "PlayerDamage::ClearActor", "FXManager::SetLightState 2 0 0",
      "FXManager::SetLightState 1 0 0", "InGameMenu::RefreshTeams 6 -1"}},
    {"PlayerTeam", MID_PLAYER_TEAM, [](F&, M& m) { m.B(7).D(2); },
     {"StatusBoard_AddClient 7 2 8 Player", "StatusBoard_SetClientStatus 7 0 0 0",
      "StatusBoard_SetClientTeam 7 2", "InGameMenu::RefreshTeams 7 2"}},
    {"SpecialtyChanged", MID_SPECIALTY_CHANGED, [](F&, M& m) { m.B(5).D(2).F(1.1f); },
     {"InGameMenu::OnClassReply 1", "InGameMenu::SelectSpecialty 2"}, 5},
    {"AiState", MID_AI_STATE, [](F&, M& m) { m.B(3).V({4, 5, 6}); }, {}, SIZE_MAX, {},
     [](F& f) {
         Vector3 pos;
         f.engine.GetObjectPos(f.model, &pos);
         EXPECT_EQ(pos, Vector3(4, 5, 6));
     }},
    {"Kill", MID_KILL, [](F&, M& m) { m.B(3).B(5).B(11); }, {"HUD_AddDeathMessage 3 5 11"}},
    {"KillAssisted", MID_KILL, [](F&, M& m) { m.B(3).B(5).B(129).B(7); }, {"HUD_AddDeathMessage 7 5 129"}},
    {"SpectatorState", MID_SPECTATOR_STATE, [](F&, M& m) { m.B(5); }, {"PlayerClient::SetViewedCharacter"}},
    // Game sound 4 (one of 4-7) waits its 250 ms in the queue.
    {"Death", MID_DEATH, [](F&, M& m) { m.B(3).D(5); }, {}, SIZE_MAX, {},
     [](F& f) {
         // The sender's state is set at once while the sound waits: the row sees both, the state
         // already 5 and one sound still in the queue.
         EXPECT_EQ(f.shell->GetOtherPlayer(3)->GetLifeState(), 5);
         EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 1);
     }},
    {"DeathOfTheLocalPlayer", MID_DEATH, [](F&, M& m) { m.B(0).D(4); }, {"PlayerClient::ChangeLifeState 4"}},
    {"ViewMode", MID_VIEW_MODE, [](F&, M& m) { m.V({1, 2, 3}).V({0.5f, 1.0f, 0}); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.player->GetYaw(), 1.0f); }},
    {"ClientHealthState", MID_CLIENT_HEALTH_STATE, [](F&, M& m) { m.B(3).W(180); }, {"StatusBoard_SetClientHealth 3 180"},
     SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(3)->GetHealth(), 100.0f); }},
    // A killing fall sends the health below zero as a signed word: the character is down, not whole.
    {"ClientHealthStateBelowZero", MID_CLIENT_HEALTH_STATE, [](F&, M& m) { m.B(3).W(static_cast<uint16_t>(-10)); },
     {"StatusBoard_SetClientHealth 3 -10"}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(3)->GetHealth(), -10.0f); }},
    {"ModelObject", MID_MODEL_OBJECT, [](F& f, M& m) { m.B(7).O(f.objectB); }, {"OtherPlayerClient::SetModelObject 1"}},
    {"LsdScanMode", MID_LSDSCANMODE, [](F&, M& m) { m.B(3).B(1); }, {"LSDDataBase::SetValue 3 1"}},
    // Kept as sent: the detector holds it to its three modes where it picks one.
    {"LsdScanModeBeyondTheModes", MID_LSDSCANMODE, [](F&, M& m) { m.B(3).B(3); }, {"LSDDataBase::SetValue 3 3"}},
    {"DeployLsd", MID_DEPLOYLSD, [](F&, M& m) { m.B(3); }, {"LSDDataBase::SetKind 3 1"}},
    {"DeployLsdAlt", MID_DEPLOYLSD_ALT, [](F&, M& m) { m.B(3); }, {"LSDDataBase::SetKind 3 2"}},
    {"TextMessage", MID_TEXT_MESSAGE, [](F&, M& m) { m.B(0).S("Go").V({255, 128.7f, 300}).F(3); },
     {"HUD_ShowCenterMessage Go 3 ffff80ff"}},
    {"HitReaction", MID_HIT_REACTION, [](F&, M& m) { m.B(3).B(4).V({0, 1, 0}); },
     {"CharacterNodeControl::ApplyHitReaction 3 4 0 1 0"}},
    {"SinglePlayerCompleted", MID_SP_COMPLETED, [](F&, M&) {}, {"SinglePlayerMenu::UpdateProgress"}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->m_PendingTransition, 1); }},
    {"ServerMessage", MID_SERVER_MESSAGE, [](F&, M& m) { m.S("note"); }, {"HUD_PrintMessage note"}},
    {"HeartRate", MID_HEART_RATE, [](F&, M& m) { m.F(0.8f); },
     {"HUD_SetHeartRate 0.8", "FXManager::SetLightState 2 0 0", "FXManager::SetLightState 1 0 0",
      "HUD_Fade 0 0.3"}},
    {"Actor189", MID_ACTOR_189,
     [](F& f, M& m) {
         // Health, limit and cap are three different numbers, 80, 40 and 100. The expected 80
         // therefore shows that the limit is raised to the present health and not to the cap.
         f.shell->GetOtherPlayer(3)->SetHealth(80.0f);
         f.shell->GetOtherPlayer(3)->SetHealLimit(40.0f);
         m.B(3);
     },
     {}, SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(3)->GetHealLimit(), 80.0f); }},
    {"RoundRestart", MID_ROUND_RESTART, [](F& f, M&) { f.AddRoundEffects(); }, RoundReset({"PlayerClient::ResetInput", "HUD_SetSpectatorMode 0", "HUD_SetDeadMode 0"}),
     SIZE_MAX, {}, [](F& f) { f.ExpectRoundEffectsCleared(); }},
    {"SoundSpeaker", MID_SOUND, [](F& f, M& m) {
         // The first byte of this message chooses the sort of sound, and the fields after it
         // depend on that choice. Five speakers have positions 0 to 4, so the one switched on is
         // the last, and its neighbour is checked to have stayed off.
         f.AddSpeakers(5);
         m.B(1).B(4);
     }, {}, SIZE_MAX, {},
     [](F&) {
         EXPECT_FALSE(Speaker(4)->m_Off);
         EXPECT_TRUE(Speaker(3)->m_Off);
     }},
    {"SoundGame", MID_SOUND, [](F&, M& m) { m.B(2).D(6).V({1, 2, 3}); }, {}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing3D(), std::vector<std::string>{"1 2 3"}); }},
    {"SoundFile", MID_SOUND, [](F&, M& m) { m.B(3).S("sounds\\game\\tone100.wav").V({1, 2, 3}); }, {}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing3D(), std::vector<std::string>{"1 2 3"}); }},
    {"SoundListenerVehicle", MID_SOUND,
     [](F& f, M& m) {
         // The message names an object and not a key, so the vehicle's sound has to be attached to
         // A before the handler can find it.
         f.AddVehicles(1);
         KnSound_AttachVehicleSound(f.vehicleKeys[0], f.objectA, Vector3());
         m.B(5).O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         ASSERT_NE(RiddenVehicle(), nullptr);
         EXPECT_EQ(RiddenVehicle()->m_Key, f.vehicleKeys[0]);
     }},
    // The radio rides on the sender's model.
    {"SoundQuickMessage", MID_SOUND, [](F&, M& m) { m.B(8).B(4).B(3); },
     {"QuickMessage_Send 4 0 3", "HUD_AddRadioLine 3 *"}, SIZE_MAX, {},
     [](F& f) {
         // The radio effect is compared in number with the table and then looked at through its
         // first instance. The model belongs to character 3, the sender given in the payload's
         // last byte.
         const auto radios = f.Effects(383);
         ASSERT_EQ(radios.size(), static_cast<size_t>(SpriteFXTable[383].count));
         EXPECT_EQ(radios[0]->m_hObject, f.model);
         EXPECT_NE(radios[0]->m_Flags & kFXAttached, 0u);
     }},
    {"SoundVoice", MID_SOUND, [](F&, M& m) { m.B(10).B(2).B(3).B(7).B(8).B(9); }, {}, SIZE_MAX, {},
     [](F&) {
         ASSERT_NE(VoiceSounds::Channel(), nullptr);
         EXPECT_TRUE(VoiceSounds::Channel()->DecodedFilled(0));
     }},
    {"SoundAISpeech", MID_SOUND, [](F&, M& m) { m.B(12).B(2).D(3).V({0, 0, 0}); },
     {"CharacterNodeControl::StartLipSync 3 1"}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing(false), 1); }},
    {"SoundSpeakerWithFile", MID_SOUND, [](F& f, M& m) { f.AddSpeakers(3); m.B(13).B(2).B(4).S("sounds\\game\\tone200.wav"); },
     {}, SIZE_MAX, {},
     [](F&) {
         EXPECT_FALSE(Speaker(2)->m_Off);
         // Loading the file again gives the same pointer if the speaker took it from the cache, so
         // comparing pointers tells which file it holds. The load takes a reference of its own,
         // and the Release gives it back.
         const void* named = SoundFileCache::Load("kestrane\\", "sounds\\game\\tone200.wav");
         EXPECT_EQ(Speaker(2)->m_pFile, named);
         SoundFileCache::Release(named);
         EXPECT_EQ(F::Playing3D(), std::vector<std::string>{"2 0 0"});
     }},
    {"SoundConscript", MID_SOUND, [](F&, M& m) { m.B(14).B(3).B(5).B(0); }, {}, SIZE_MAX, {},
     [](F&) {
         EXPECT_TRUE(VoiceSounds::s_Running);
         EXPECT_EQ(F::Playing(false), 1);
     }},
    // Built as doors and rotators write it: the position as three plain floats.
    {"SoundObjectLoop", MID_SOUND,
     [](F&, M& m) {
         // One message brings two files, the tone and the loop, and both play at (1, 2, 3). That
         // is why the expected list has the same place twice.
         m.B(15).F(1).F(2).F(3).B(1).S("sounds\\game\\tone100.wav").B(1).D(9).S("sounds\\game\\loop500.wav");
     },
     {}, SIZE_MAX, {}, [](F&) { EXPECT_EQ(F::Playing3D(), (std::vector<std::string>{"1 2 3", "1 2 3"})); }},
    {"SoundAI", MID_SOUND, [](F&, M& m) { m.B(16).B(3); }, {}, SIZE_MAX, {}, [](F&) { EXPECT_EQ(F::Playing(false), 1); }},
    {"SoundCharacterSpeech", MID_SOUND,
     [](F& f, M& m) { m.B(17).B(3).S("sounds\\voice\\speech8k.wav").O(f.objectA).B(127); }, {}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing(false), 1); }},
    {"SoundVehicle", MID_SOUND, [](F& f, M& m) { f.AddVehicles(3); m.B(18).B(f.vehicleKeys[2]).B(0); }, {}, SIZE_MAX, {},
     [](F& f) {
         // The last byte, 0, silences the loop with the given key. The vehicle added just before
         // it must still be heard.
         EXPECT_TRUE(FindVehicleSoundByKey(f.vehicleKeys[2])->m_Silenced);
         EXPECT_FALSE(FindVehicleSoundByKey(f.vehicleKeys[1])->m_Silenced);
     }},
    {"SoundGameVoice", MID_SOUND, [](F&, M& m) { m.B(19).B(4); }, {}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing(false), 1); }},
    {"GunnerAttach", MID_PHANTOMGUNNER_ATTACH, [](F& f, M& m) { m.B(3).O(f.objectA).O(f.objectB).D(7); },
     {"PhantomGunnerClients::OnAttachWeapon 3 1 1 7"}},
    {"GunnerShow", MID_PHANTOMGUNNER_SHOW, [](F& f, M& m) { m.B(3).B(1).O(f.objectA); },
     {"PhantomGunnerClients::OnShowWeapon 3 1 1"}},
    // (An empty list: the table counts live strings, and a list keeps its names.)
    {"MapList", MID_MAP_LIST, [](F&, M& m) { m.B(0); }, {"VoteMapList::ReadFromMessage"}, 0, {}, [](F&) {
         EXPECT_EQ(VoteMapList::GetCount(), 0);
     }},
    {"VoteMap", MID_VOTE_MAP, [](F&, M& m) { m.B(1).B(0).S("maps\\a"); },
     {"HUD_ShowVoteText Change map to maps/a? 30", "HUD_ShowVoteIcon 0 30"}},
    {"VoteKick", MID_VOTE_KICK, [](F&, M& m) { m.B(3).B(1).B(0); },
     {"HUD_ShowVoteText Kick Three? 30", "HUD_ShowVoteIcon 1 30"}},
    {"VoteYes", MID_VOTE_YES, [](F&, M& m) { m.B(4); }, {}, SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.shell->m_VoteYes, 4); }},
    {"VoteNo", MID_VOTE_NO, [](F&, M& m) { m.B(2); }, {}, SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.shell->m_VoteNo, 2); }},
    {"VoteResult", MID_VOTE_RESULT, [](F&, M& m) { m.B(1); }, {"HUD_ShowVoteText*"}},
    {"AdminRefused", MID_ADMIN_COMMAND, [](F&, M& m) { m.B(0); }, {"HUD_PrintMessage Wrong password"}},
    {"HelpText", MID_HELP_TEXT, [](F&, M& m) { m.D(1472); }, {"HUD_ShowHelpText Wrong password"}},
    // Entries read whole are taken: only a cut first entry changes nothing.
    {"PingList", MID_PING_LIST, [](F&, M& m) { m.B(3).W(50).B(5).W(60).B(255); }, {}, 3, {},
     [](F& f) {
         // The row counts three own bytes, the index and the ping of the first entry, so it is cut
         // at 0, 1 and 2. A cut further on would already have taken the first entry and rightly
         // changed the digest.
         EXPECT_EQ(f.shell->GetOtherPlayer(3)->m_Ping, 50);
         EXPECT_EQ(f.shell->GetOtherPlayer(5)->m_Ping, 60);
     }},
    {"ObjectiveItemState", MID_OBJECTIVE_ITEM_STATE, [](F&, M& m) { m.B(1).B(3).B(7); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(3)->m_ObjectiveMark, 7); }},
};

// The payload is delivered at every length short of the full one and then whole, all on the same
// fixture. The cuts come first and must leave no trace, so the complete message still finds the
// world as `build` left it.
TEST_P(DispatchTableTest, EveryRowActsOnItsFieldsAndDropsEveryCut) {
    const DispatchCase& c = GetParam();
    // Several handlers show a text by its resource number, so the texts must exist before any
    // delivery. AdminRefused and HelpText both arrive at 1472.
    core().SetStringResource(1472, "Wrong password");
    core().SetStringResource(1639, "Change map to %s?");
    core().SetStringResource(1641, "Kick %s?");
    core().SetStringResource(1415, "Error");
    MessageBytes bytes(core());
    c.build(*this, bytes);
    const std::vector<uint8_t> full = bytes.Get();

    // The default of SIZE_MAX becomes the full length here. A row without fields gets no cuts at
    // all, and a row with a smaller number leaves out the bytes that a later reader takes.
    const size_t own = std::min(c.ownBytes, full.size());
    for (size_t cut = 0; cut < own; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // Taken afresh for each cut, so a failure points at the one length that changed something
        // and does not repeat for all that follow.
        const std::string before = Digest();
        const size_t lines = core().ConsoleLines().size();
        // Cleared after the digest, so that nothing done while taking it is counted as a call of
        // the message.
        trace().clear();
        Deliver(c.id, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(Calls(), c.cutCalls);
        EXPECT_EQ(Digest(), before);
        // A message that ends too early is dropped in silence. The console line is for complete
        // messages with values that cannot be used, as several rows of the edge table expect.
        EXPECT_EQ(core().ConsoleLines().size(), lines);
    }

    trace().clear();
    // Counted after `build` and the cuts, so strings they left behind do not matter. From here on
    // a text field that the handler turns into a string must be released again by the time it
    // returns.
    const size_t strings = core().LiveStringCount();
    Deliver(c.id, full);
    EXPECT_TRUE(Matches(Calls(), c.calls)) << testing::PrintToString(Calls());
    EXPECT_EQ(core().LiveStringCount(), strings);
    if (c.check) c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, DispatchTableTest, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });


// A player entry as the server writes it.
void WriteEntry(M& m, int index, uint32_t clientId, const char* name, int team = 1, int specialty = 2, int life = 3) {
    // The entry's layout: index, client id, name, kills, deaths, team, specialty, health, a second
    // float, and the life state as a closing byte. Kills and deaths are written as 0 here, so a
    // test about the counts writes its entry by hand.
    m.B(index).D(clientId).S(name).D(0).D(0).D(team).D(specialty).F(80).F(100).B(life);
}

// Rows delivered once and whole, with values that a handler must turn away, correct or treat
// apart. `ownBytes` and `cutCalls` are not used for them and are filled in just to reach `check`.
// In the first row index 40 lies past the 36 characters and means gunner 4; the 60 in the second
// belongs to nobody.
const std::vector<DispatchCase> kDispatchEdgeCases = {
    {"ShooterGunner", MID_WEAPON_FIRE, [](F&, M& m) { m.B(40); }, {"GunClient::OtherPlayerShoot 4"}},
    {"ShooterOutOfRange", MID_WEAPON_FIRE, [](F&, M& m) { m.B(60); }, {}},
    {"ShotOfACharacterWithoutModel", MID_WEAPON_FIRE, [](F&, M& m) { m.B(5); }, {}},
    {"BurstOfACharacterWithoutModel", MID_WEAPON_BURST_START, [](F&, M& m) { m.B(5); },
     {"OtherPlayerClient::OnStartBurstFire 5"}},
    {"NoBloodSprayGlobBecomesPuff", MID_SPRITE_FX, [](F& f, M& m) {
         f.shell->GetGameSettings().m_BloodSpray = 0;
         m.W(331).O(f.objectA).O(f.objectB);
     }, {}, SIZE_MAX, {}, [](F& f) {
         // The substitute keeps the place and the direction: at A, seen from B. Row 331 turns into
         // 393 here, and row 39 in the next case into 388.
         f.ExpectEffect(393, {1, 2, 3}, {0, 0, -1});
         EXPECT_TRUE(f.Effects(331).empty());
     }},
    {"NoBloodSprayOtherBecomes388", MID_SPRITE_FX, [](F& f, M& m) {
         f.shell->GetGameSettings().m_BloodSpray = 0;
         m.W(39).O(f.objectA).O(f.objectB);
     }, {}, SIZE_MAX, {}, [](F& f) {
         f.ExpectEffect(388, {1, 2, 3}, {0, 0, -1});
         EXPECT_TRUE(f.Effects(39).empty());
     }},
    {"NoBloodSprayNoHitEffect", MID_PLAYER_HIT_FX, [](F& f, M& m) {
         // The payload is the same as in the PlayerHitFX row, which expects an attached effect.
         // With the spray off no call is left at all.
         f.shell->GetGameSettings().m_BloodSpray = 0;
         m.B(3).B(1).B(20).VB({10, 40, 45}).Dir({0, 0, -1});
     }, {}},
    {"GunRowOutOfTable", MID_WEAPON_DRY_FIRE, [](F&, M& m) { m.B(3).B(35); }, {}},
    {"Index36", MID_DEPLOYLSD, [](F&, M& m) { m.B(36); }, {}},
    {"Index200", MID_GAS_EFFECT_START, [](F&, M& m) { m.B(200); }, {}},
    {"IndexMinusOne", MID_PLAYER_LEFT, [](F&, M& m) { m.B(-1); }, {}},
    {"LifeStateNine", MID_DEATH, [](F&, M& m) { m.B(3).D(9); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(3)->GetLifeState(), 0); }},
    {"LifeStateTwelve", MID_DEATH, [](F&, M& m) { m.B(3).D(12); }, {}},
    {"PingListOnlyTheEnd", MID_PING_LIST, [](F&, M& m) { m.B(255); }, {}},
    {"PingListUnterminated", MID_PING_LIST, [](F&, M& m) { m.B(3).W(50).B(5).W(60); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(5)->m_Ping, 60); }},
    {"PingListBeyond36Entries", MID_PING_LIST, [](F&, M& m) {
         // Thirty-six entries for character 6 use up what one list may hold, the last of them with
         // a ping of 35. The entry for character 3 is the 37th and must not be read, so his ping
         // stays 0.
         for (int i = 0; i < 36; ++i) m.B(6).W(i);
         m.B(3).W(999).B(255);
     }, {}, SIZE_MAX, {}, [](F& f) {
         EXPECT_EQ(f.shell->GetOtherPlayer(6)->m_Ping, 35);
         EXPECT_EQ(f.shell->GetOtherPlayer(3)->m_Ping, 0);
     }},
    // Speech for an index that names no character still plays.
    {"SoundCharacterSpeechWithoutACharacter", MID_SOUND,
     [](F& f, M& m) { m.B(17).B(200).S("sounds\\voice\\speech8k.wav").O(f.objectA).B(127); }, {}, SIZE_MAX, {},
     [](F&) { EXPECT_EQ(F::Playing(false), 1); }},
    // Values no handler may pass on: each message is dropped with a console line.
    {"C4DecalBeyondTheWires", MID_C4_DECAL, [](F& f, M& m) { f.HoldKit(); m.B(3); }, {}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.DroppedLines(), 1u); }},
    {"PlayerEntryBeyondTheClients", MID_PLAYER_LIST_ENTRY, [](F&, M& m) { WriteEntry(m, 40, 99, "Forty"); }, {},
     SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.DroppedLines(), 1u); }},
    {"TextSecondsNotANumber", MID_TEXT_MESSAGE, [](F&, M& m) { m.B(0).S("Go").V({1, 2, 3}).F(std::nanf("")); }, {},
     SIZE_MAX, {}, [](F& f) { EXPECT_EQ(f.DroppedLines(), 1u); }},
    {"CameraShakeAtNoPoint", MID_CAMERA_SHAKE, [](F&, M& m) { m.VC({std::nanf(""), 0, 0}).W(300).B(9); }, {}, SIZE_MAX,
     {}, [](F& f) { EXPECT_EQ(f.DroppedLines(), 1u); }},
    // An effect or a hit at a place that is not a point shows nothing, plays
    // no sound and leaves no decal.
    {"SpriteFXAtNoPoint", MID_SPRITE_FX_AT_OBJECT, [](F&, M& m) { m.W(330).VB({std::nanf(""), 5, 6}).Dir({0, 0, 1}); },
     {}, SIZE_MAX, {}, [](F& f) {
         // The console line tells that the message was refused, and the empty list that this
         // happened before an effect was made.
         EXPECT_EQ(f.DroppedLines(), 1u);
         EXPECT_EQ(f.shell->GetFXManager().m_Active.m_nCount, 0);
     }},
    {"HitFXAtNoPoint", MID_HIT_FX, [](F&, M& m) { m.W(331).VB({1, std::numeric_limits<float>::infinity(), 3}).Dir({0, 1, 0}); },
     {}, SIZE_MAX, {}, [](F& f) {
         EXPECT_EQ(f.DroppedLines(), 1u);
         EXPECT_EQ(f.shell->GetFXManager().m_Active.m_nCount, 0);
         // A hit could also add an indicator, so that list must be empty as well as the effects.
         EXPECT_EQ(f.shell->GetFXManager().m_Indicators.m_nCount, 0);
     }},
    {"HitFX2AtNoPoint", MID_HIT_FX_2, [](F&, M& m) { m.W(388).VB({1, 2, std::nanf("")}).Dir({0, 1, 0}); },
     {}, SIZE_MAX, {}, [](F& f) {
         EXPECT_EQ(f.DroppedLines(), 1u);
         EXPECT_EQ(f.shell->GetFXManager().m_Active.m_nCount, 0);
     }},
    {"PlayerHitFXAtNoPoint", MID_PLAYER_HIT_FX, [](F&, M& m) { m.B(3).B(1).B(4).VB({std::nanf(""), 20, 30}).Dir({1, 0, 0}); },
     {}, SIZE_MAX, {}, [](F& f) {
         EXPECT_EQ(f.DroppedLines(), 1u);
         EXPECT_EQ(f.shell->GetFXManager().m_Active.m_nCount, 0);
     }},
    // Without the kit the pick-up and the wire mark do nothing.
    {"BombPickupWithoutAKit", MID_BOMB_PICKUP,
     [](F& f, M& m) {
         // Visible beforehand and still visible afterwards: without a kit the handler must not get
         // as far as hiding the object, which it does in the BombPickup row.
         f.engine.Common()->SetObjectFlags(f.objectA, 0, OF_VISIBLE);
         m.B(4).B(5).O(f.objectA);
     },
     {}, SIZE_MAX, {},
     [](F& f) {
         uint32_t flags = 0;
         f.engine.Common()->GetObjectFlags(f.objectA, 0, &flags);
         EXPECT_EQ(flags & OF_VISIBLE, OF_VISIBLE);
     }},
    {"C4DecalWithoutAKit", MID_C4_DECAL, [](F&, M& m) { m.B(2); }, {}},
    {"SoundFileOutsideTheData", MID_SOUND, [](F&, M& m) { m.B(3).S("..\\..\\x.wav").V({1, 2, 3}); }, {}},
    {"ProgressNotANumber", MID_PROGRESS, [](F&, M& m) { m.F(0.5f).F(std::nanf("")); }, {}},
    {"TextColourClamped", MID_TEXT_MESSAGE, [](F&, M& m) { m.B(0).S("Go").V({-5, std::nanf(""), 1e9f}).F(3); },
     {"HUD_ShowCenterMessage Go 3 ff0000ff"}},
    {"AnotherClientConnected", MID_PLAYER_CONNECTED, [](F&, M& m) { WriteEntry(m, 6, 99, "Six"); },
     {"StatusBoard_AddClient 6 1 2 Six", "StatusBoard_SetClientStatus 6 0 0 0", "LSDDataBase::SetKind 6 0"}, SIZE_MAX,
     {}, [](F& f) { EXPECT_EQ(f.shell->IsWorldActive(), 0); }},
    {"TheLocalClientConnected", MID_PLAYER_CONNECTED, [](F& f, M& m) {
         // The entry's client id equals the engine's own id, 42, and that is how the shell knows
         // that this entry is the local player: the world becomes active and he takes index 6. In
         // the row before, id 99 belongs to somebody else and the world stays inactive.
         f.engine.SetLocalClientId(true, 42);
         WriteEntry(m, 6, 42, "Me");
     }, {"StatusBoard_AddClient 6 1 2 Me", "StatusBoard_SetClientStatus 6 0 0 0", "*", "*", "*"}, SIZE_MAX, {},
     [](F& f) {
         EXPECT_EQ(f.shell->IsWorldActive(), 1);
         EXPECT_EQ(f.player->GetPlayerIndex(), 6);
     }},
    {"NameDifferingInCaseOnly", MID_PLAYER_INFO, [](F&, M& m) { WriteEntry(m, 3, 20, "THREE", 1, 1); },
     {"StatusBoard_SetClientTeam 3 1", "StatusBoard_SetClientSpecialty 3 1", "StatusBoard_SetClientStatus 3 0 0 0",
      "LSDDataBase::SetKind 3 1"},
     SIZE_MAX, {}, [](F& f) { EXPECT_STREQ(f.shell->GetOtherPlayer(3)->m_Name, "Three"); }},
    {"RoundResetEntryWithoutLifeState", MID_PLAYER_LIST_ENTRY, [](F&, M& m) {
         // Written by hand because WriteEntry ends with the life state, which this entry lacks.
         // The missing byte must not cost the fields before it: the health of 80 is still taken.
         m.B(5).D(21).S("Five").D(0).D(0).D(2).D(2).F(80).F(100);
     }, {"*", "*", "LSDDataBase::SetKind 5 0"}, SIZE_MAX, {},
     [](F& f) { EXPECT_EQ(f.shell->GetOtherPlayer(5)->GetHealth(), 80.0f); }},
};

class DispatchEdgeTest : public DispatchFixture, public ::testing::WithParamInterface<DispatchCase> {};

// The steps of the table test without the cuts. The trace is cleared after `build`, since a row
// may deliver a message of its own there, such as the one that brings the kit.
TEST_P(DispatchEdgeTest, EdgeCases) {
    const DispatchCase& c = GetParam();
    MessageBytes bytes(core());
    c.build(*this, bytes);
    trace().clear();
    const size_t strings = core().LiveStringCount();
    Deliver(c.id, bytes.Get());
    EXPECT_TRUE(Matches(Calls(), c.calls)) << testing::PrintToString(Calls());
    EXPECT_EQ(core().LiveStringCount(), strings);
    if (c.check) c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Edges, DispatchEdgeTest, ::testing::ValuesIn(kDispatchEdgeCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// A name from the server is taken as the character keeps it (30 characters,
// control characters blank) for the console line and the scoreboard too: a
// line break cannot start a console line of its own, and a long name that the
// character keeps cut is not renamed again at every entry.
TEST_F(DispatchFixture, ANameFromTheServerIsKeptAsTheCharacterKeepsIt) {
    core().ClearConsoleLines();
    trace().clear();
    Deliver(MID_PLAYER_CONNECTED, [&] {
        // WriteEntry takes the builder by reference and so needs a named one; the lambda gives it
        // a place to live until its bytes are copied out.
        MessageBytes m(core());
        WriteEntry(m, 6, 99, "Six\nFake connected");
        return m.Get();
    }());
    // The line break has become a blank, and the last word is the handler's own addition. The
    // result is a single line that begins with the player's name.
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"Six Fake connected connected"});
    EXPECT_EQ(CallsOf({"StatusBoard_AddClient"}), std::vector<std::string>{"StatusBoard_AddClient 6 1 2 Six Fake connected"});

    // Forty characters go out and thirty are kept.
    const std::string longName(40, 'L'), kept(30, 'L');
    trace().clear();
    // The trace is not cleared between the two deliveries. The first changes "Three" into the
    // shortened name; the second must find it the same and stay silent, which leaves one rename in
    // all. Comparing the long name with the kept one would rename him each time.
    for (int i = 0; i < 2; ++i)
        Deliver(MID_PLAYER_INFO, [&] {
            MessageBytes m(core());
            WriteEntry(m, 3, 20, longName.c_str());
            return m.Get();
        }());
    EXPECT_STREQ(shell->GetOtherPlayer(3)->GetName(), kept.c_str());
    EXPECT_EQ(CallsOf({"StatusBoard_SetClientName"}), std::vector<std::string>{"StatusBoard_SetClientName 3 " + kept});
}

// Another player's move leaves the local team's waypoints and the team-mates'
// detectors as they are; the local player's own move forgets them: the server
// sends his new team's.
TEST_F(DispatchFixture, OnlyTheLocalPlayersTeamChangeForgetsTheTeamsWaypointsAndDetectors) {
    // The detector records are shared by the process, so they are reset before and after.
    // Otherwise the kinds set here would be found by the next test.
    LSDData::ResetRecorded();
    LSDData::SetLocalClient(0);
    g_ClientIntelWaypoints.Clear();
    g_ClientIntelWaypoints.SetWaypoint(1, Vector3(5, 0, 5));
    // Character 3 is a team-mate with his detector in hand, kind 2. Kind 1 is the same detector
    // put away, which the last check looks for.
    LSDData::SetKind(3, 2);
    LSDData::SetValue(3, 1);
    // Player 5 comes over from team 2. He touches neither the waypoint nor the record of character
    // 3.
    Deliver(MID_PLAYER_TEAM, MessageBytes(core()).B(5).D(1).Get());
    EXPECT_TRUE(g_ClientIntelWaypoints.IsInUse(1));
    EXPECT_EQ(LSDData::The().GetKind(3), 2);
    // Index 0 is the local player, so now his old team's waypoint goes and the detector of
    // character 3 counts as put away.
    Deliver(MID_PLAYER_TEAM, MessageBytes(core()).B(0).D(2).Get());
    EXPECT_FALSE(g_ClientIntelWaypoints.IsInUse(1));
    EXPECT_EQ(LSDData::The().GetKind(3), 1) << "put away until the new team's say otherwise";
    g_ClientIntelWaypoints.Clear();
    LSDData::ResetRecorded();
}

// Any team change clears the hit indicators; only the local player's own move
// ends his gas: another's leaves it running while the server counts him gassed.
TEST_F(DispatchFixture, AnotherPlayersTeamChangeLeavesTheLocalGasRunning) {
    FXManager& fx = shell->GetFXManager();
    // Puts one indicator in use by hand. Its node sits in the free list and has to be unlinked
    // there before it joins the active one. The second use of this lambda relies on the team
    // change in between having returned the record to the free list.
    auto hit = [&] {
        fx.m_IndicatorRecords[0].Init(100.0f, 0.0f);
        fx.m_FreeIndicators.Unlink(fx.m_IndicatorRecords[0].m_pNode);
        fx.m_Indicators.LinkAfter(fx.m_Indicators.m_pTail, fx.m_IndicatorRecords[0].m_pNode);
    };
    Deliver(MID_GAS_EFFECT_START, MessageBytes(core()).B(0).Get());
    hit();
    Deliver(MID_PLAYER_TEAM, MessageBytes(core()).B(5).D(1).Get());
    EXPECT_EQ(fx.m_Indicators.m_nCount, 0);
    // The same delivery that emptied the indicators must leave the gas alone, because the mover is
    // player 5 and the gas is the local player's.
    EXPECT_TRUE(fx.IsGasEffectActive());
    hit();
    Deliver(MID_PLAYER_TEAM, MessageBytes(core()).B(0).D(2).Get());
    EXPECT_EQ(fx.m_Indicators.m_nCount, 0);
    EXPECT_FALSE(fx.IsGasEffectActive());
}

// A player's detector in hand is put away in this client's records when he
// moves to another team: his old team-mates hear no more of it.
TEST_F(DispatchFixture, AMoversDetectorInHandIsPutAway) {
    LSDData::ResetRecorded();
    LSDData::SetLocalClient(0);
    // First another player moves, then the local one; the same rule holds for both.
    for (int32_t mover : {3, 0}) {
        SCOPED_TRACE(mover);
        LSDData::SetKind(mover, 2);
        LSDData::SetValue(mover, 2);
        // Player 6 does not move and his detector is put away already, so his record has to come
        // through unchanged.
        LSDData::SetKind(6, 1);
        Deliver(MID_PLAYER_TEAM, MessageBytes(core()).B(mover).D(2).Get());
        EXPECT_EQ(LSDData::The().GetKind(mover), 1);
        EXPECT_EQ(LSDData::The().GetValue(mover), 2) << "the scan mode stays";
        EXPECT_EQ(LSDData::The().GetKind(6), 1) << "one put away stays so";
    }
    LSDData::ResetRecorded();
}

// A passenger whose vehicle is removed under him hears from his own place
// again; the listener stayed frozen at the vehicle's last place while he
// kept waiting to deploy.
TEST_F(DispatchFixture, ARemovedRiddenVehicleGivesTheListenerBack) {
    // The vehicle's sound is attached to A before the message names A as the ridden one; without
    // it there would be nothing to ride in.
    AddVehicles(1);
    KnSound_AttachVehicleSound(vehicleKeys[0], objectA, Vector3());
    player->SetLifeState(10);
    Deliver(MID_SOUND, MessageBytes(core()).B(5).O(objectA).Get());
    ASSERT_NE(RiddenVehicle(), nullptr);
    // A reference, so the checks further down read the listener's place as it is then and not as
    // it is now.
    const Vector3& at = g_pSoundManager->m_ListenerPos;
    EXPECT_TRUE(at.x == 1 && at.y == 2 && at.z == 3) << at.x << " " << at.y << " " << at.z;
    // Removing the object is followed by a step of the sound clock and an update, after which the
    // sound layer must have let go of the vehicle.
    shell->OnObjectRemove(objectA);
    sndsys::AdvanceClock(100);
    KnSound_Update();
    EXPECT_EQ(RiddenVehicle(), nullptr);
    // While a vehicle is ridden the listener is held at its place. That the new place is taken
    // over shows that the hold has ended.
    KnSound_SetListener(1, Vector3(500, 0, 0), 0.0f, 0.0f);
    EXPECT_TRUE(at.x == 500 && at.y == 0 && at.z == 0) << at.x << " " << at.y << " " << at.z;
}

// An objective's change is announced with its text and its sound, which plays
// at the listener: heard however far the player is from the world's origin.
TEST_F(DispatchFixture, AnObjectiveChangeIsHeardWhereverThePlayerIs) {
    // The objective's properties name these resources with a leading "@", so they have to be set
    // before it is read.
    core().SetStringResource(1480, "sounds\\game\\tone100.wav");
    core().SetStringResource(1481, "Taken");
    core().SetStringResource(1482, "Lost");
    kntest::ReadDescribedObject(core(),
                                {"Objective",
                                 {{"Name", "Gate"}, {"CompletedSound", "@1480"}, {"CompletedMessage", "@1481"},
                                  {"IncompletedMessage", "@1482"}}},
                                [] { ClientObjectiveList::AddFromWorldObject(); });
    // The objective just added is the first in the list, and its position 0 is the second byte of
    // the messages below.
    ClientObjective* gate = ClientObjectiveList::FindById(0);
    ASSERT_NE(gate, nullptr);
    // Far from the origin, so that a sound wrongly placed there would not pass for one at the
    // listener.
    KnSound_SetListener(0, Vector3(6000, 0, 0), 0.0f, 0.0f);
    struct Case {
        int kind, announce;
        std::vector<std::string> calls;
        int completed;
        bool sounds;
    };
    // The cases build on each other. The first completes the objective, the second takes that
    // back, and the third completes it again without an announcement: the state changes from 0 to
    // 1 although nothing is shown or played.
    const Case cases[] = {{1, 1, {"HUD_SetTimedText Taken 5 ffff0000"}, 1, true},
                          {2, 1, {"HUD_SetTimedText Lost 5 ffff0000"}, 0, true},
                          {1, 0, {}, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.announce);
        // Sounds of the case before would still be playing, so everything is stopped and the count
        // afterwards belongs to this delivery alone.
        g_pSoundManager->StopAll();
        trace().clear();
        Deliver(MID_OBJECTIVE_STATE, MessageBytes(core()).B(c.kind).B(0).B(1).B(c.announce).Get());
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(gate->m_Completed, c.completed);
        EXPECT_EQ(gate->m_CompletedFor, 1);
        g_pSoundManager->ServiceRequests();
        int heard = 0;
        for (int i = 0; i < g_pSoundManager->SlotCount(); ++i) {
            const Sample3D& slot = g_pSoundManager->m_Samples3D[i];
            sndsys::SampleView view;
            // A relative slot is placed by the listener and not by the world, which is what makes
            // the sound independent of where the player stands.
            heard += !slot.m_Free && slot.m_Relative && sndsys::SampleOf(slot.m_hSample, &view) &&
                     view.status == SND_STATUS_PLAYING;
        }
        EXPECT_EQ(heard, c.sounds ? 1 : 0);
    }
    // The objectives are kept in a static list and would otherwise be there for the next test.
    ClientObjectiveList::Clear();
}

// A restart starts every scoreboard count from nothing, as the server's scores
// do; the start of the next round keeps them.
TEST_F(DispatchFixture, ARestartClearsTheScoreboardCountsARoundStartKeepsThem) {
    for (const auto& [id, kept] : {std::pair{MID_ROUND_START, true}, std::pair{MID_ROUND_RESTART, false}}) {
        SCOPED_TRACE(int(id));
        // Set anew for each message, since the counts of one pass must not decide the other. Two
        // characters on different teams are used, so that a reset of one team alone would fail.
        for (int32_t i : {3, 5}) {
            shell->GetOtherPlayer(i)->m_Kills = 4;
            shell->GetOtherPlayer(i)->m_Deaths = 2;
        }
        Deliver(id, MessageBytes(core()).Get());
        for (int32_t i : {3, 5}) {
            EXPECT_EQ(shell->GetOtherPlayer(i)->m_Kills, kept ? 4 : 0);
            EXPECT_EQ(shell->GetOtherPlayer(i)->m_Deaths, kept ? 2 : 0);
        }
    }
}

// Every reset that has the engine forget the held keys clears the shell's
// bitmap with it: the engine sends no release for a key it forgot, so a key
// held at a respawn or a round's reset kept the player walking, or running,
// until it was pressed and let go again.
TEST_F(DispatchFixture, AResetThatForgetsTheHeldKeysLeavesNoneActive) {
    for (uint8_t id : {MID_HUD_METERS_RESET, MID_ROUND_START, MID_ROUND_RESTART, MID_WORLD_RESET, MID_HEALTH_RESET}) {
        SCOPED_TRACE(int(id));
        // The bits are set directly, as if both keys were held down, without any key event of the
        // engine.
        g_ActiveCommands.Set(commands::kForward);
        g_ActiveCommands.Set(commands::kRun);
        // Compared with the count before the delivery and not with a fixed number: a reset may
        // clear the engine's input more than once, but at least once it must.
        const int cleared = engine.ClearInputCount();
        Deliver(id, MessageBytes(core()).Get());
        EXPECT_GT(engine.ClearInputCount(), cleared);
        EXPECT_FALSE(g_ActiveCommands.Test(commands::kForward));
        EXPECT_FALSE(g_ActiveCommands.Test(commands::kRun));
    }
}

// The scoreboard shows the counts the server keeps: every player entry (info,
// connected, the list at a round's start) hands over its kills and deaths, in
// place of what the kill lines had tallied here.
TEST_F(DispatchFixture, APlayerEntryGivesTheScoreboardTheServersCounts) {
    for (uint8_t id : {MID_PLAYER_INFO, MID_PLAYER_CONNECTED, MID_PLAYER_LIST_ENTRY}) {
        SCOPED_TRACE(int(id));
        OtherPlayerClient* three = shell->GetOtherPlayer(3);
        three->m_Kills = 1;
        three->m_Deaths = 9;
        // Written by hand because WriteEntry sends both counts as 0. Seven kills and two deaths
        // replace the 1 and 9 tallied here; had they been added, the results would be 8 and 11.
        Deliver(id, MessageBytes(core()).B(3).D(20).S("Three").D(7).D(2).D(1).D(1).F(80).F(100).B(3).Get());
        EXPECT_EQ(three->m_Kills, 7);
        EXPECT_EQ(three->m_Deaths, 2);
    }
}

// In a tutorial the class answer first buys the tutorial's guns (each with the
// attachment count the tutorial gives and the attachments it names) and then
// each of its equipment rows.
TEST_F(DispatchFixture, TheTutorialBuysItsLoadoutOnTheClassAnswer) {
    // SetUp chose joining a game, so the mode is changed here before the class answer comes.
    shell->GetGameStartInfo().SetGameMode(kGameModeTutorial);
    struct Case {
        const char* name;
        uint8_t counts[2];
        int32_t attachments[2][3];
        int32_t equipment[3];
        uint32_t guns;  // bytes 176 and 177
        std::vector<std::vector<uint8_t>> bought;
    };
    // In the first case guns 2 and 9 go out in one message: the number of guns, then for each 255,
    // its row, the count and its attachments, with the -1 left out. Equipment row 4 follows as
    // item 68, 64 being added. Without guns a message holding 0 still goes first. In the last case
    // the count stays 1 although two attachments follow.
    const Case cases[] = {
        {"guns, attachments and equipment", {2, 0}, {{5, -1, 7}, {3, -1, -1}}, {-1, 4, -1}, 2u | 9u << 8,
         {{2, 255, 2, 2, 5, 7, 255, 9, 0}, {1, 255, 68, 0}}},
        {"no guns", {0, 0}, {{-1, -1, -1}, {-1, -1, -1}}, {0, -1, 2}, 255u | 255u << 8,
         {{0}, {1, 255, 64, 0}, {1, 255, 66, 0}}},
        {"the count as the tutorial gives it", {1, 0}, {{5, -1, 7}, {-1, -1, -1}}, {-1, -1, -1}, 2u | 255u << 8,
         {{1, 255, 2, 1, 5, 7}}},
    };
    // The published list; its second lesson is the one started.
    Tutorials list;
    list.count = 2;
    list.started = 1;
    list.tutorials = std::make_unique<Tutorial[]>(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is edited in place for each case; it is the one the list names as started,
        // index 1.
        Tutorial& t = list.tutorials[1];
        t.primaryAttachmentCount = c.counts[0];
        t.sidearmAttachmentCount = c.counts[1];
        std::copy(std::begin(c.attachments[0]), std::end(c.attachments[0]), t.primaryAttachments);
        std::copy(std::begin(c.attachments[1]), std::end(c.attachments[1]), t.sidearmAttachments);
        std::copy(std::begin(c.equipment), std::end(c.equipment), t.equipment);
        // The two guns are the low bytes of the word, the first at 176 and the second at 177. The
        // upper two bytes are filled with 255, the value that stands for no gun in the second
        // case.
        shell->GetGameStartInfo().SetWord(176, c.guns | 0xffff0000u);
        engine.ClearClientMessages();
        Deliver(MID_CLIENT_STATE, MessageBytes(core()).B(1).Get());
        std::vector<std::vector<uint8_t>> bought;
        for (const standin::ClientSentMessage& sent : engine.ClientMessages()) {
            // The class answer may send other messages too; the purchases are picked out by id and
            // keep their order, guns before equipment.
            if (sent.id != MID_BUY_ITEM) continue;
            EXPECT_EQ(sent.flags, 0x80u);
            bought.push_back(sent.bytes);
        }
        EXPECT_EQ(bought, c.bought);
    }
}

// Ids 254 and 255 stop after the first two readers.
TEST_F(DispatchFixture, IdsTheFirstTwoReadersKeep) {
    for (uint8_t id : {uint8_t(254), uint8_t(255)}) {
        trace().clear();
        Deliver(id, {1, 2, 3});
        // Calls leaves out the two readers that see every message, so an empty list means that
        // nothing after them reacted to these ids.
        EXPECT_TRUE(Calls().empty());
    }
}

}  // namespace
