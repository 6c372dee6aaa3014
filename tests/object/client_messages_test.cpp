/*
 * Drives the server's client message handlers with hand-built message bodies and checks what each
 * one changes on the sender's player, in the kick list and on the console. The first test ties the
 * handler table to the ids in kHandled; later tests reuse that set to tell handled ids from
 * ignored ones. A test calls Start() first, then Send(), which returns the message so that the
 * test can read on from where the handler stopped. Two clients with players exist, so an effect
 * can be checked on the sender's player and its absence on the other one. Tests that change
 * g_ServerOptions put the value back before they end.
 */
#include "object/client_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/object_lists.h"
#include "tests/object/client_message_world.h"

namespace {

using kntest::ClientMessageWorld;

// The ids with a handler: item use, the player's reports, joining, team
// communication, chat and votes, purchases.
const std::set<int> kHandled = {0,   2,   3,   4,   20,  24,  25,  27,  34,  35,  43,  44,  82,  83,  132, 181,
                                242, 96,  103, 107, 142, 143, 52,  53,  73,  95,  146, 147, 150, 151, 185, 140,
                                141, 178, 210, 135, 136, 188, 243, 245, 246, 247, 248, 250, 55,  56,  57,  58,
                                59};
// Handlers that name a sender without a player on the console or to the error reporter.
const std::set<int> kReportsWithoutPlayer = {135, 136, 140, 141, 178};

TEST(ClientMessageTableTest, OnlyBuiltHandlersAreRegisteredEachOnce) {
    // Walks the whole uint8_t range and compares in both directions: an id listed without a
    // handler fails, and so does a handler for an id that is not listed.
    for (int id = 0; id < 256; ++id) {
        EXPECT_EQ(ClientMessages::Find(static_cast<uint8_t>(id)) != nullptr, kHandled.count(id) == 1) << id;
    }
    // A multiset keeps repeats, which a set would hide. kHandled has 49 ids, so an id claimed by
    // two families would give 50 rows and fail the size check.
    std::multiset<int> rows;
    for (const ClientMessageFamily& family : {ItemUseMessages(), PlayerStateMessages(), JoiningMessages(),
                                              TeamMessages(), ChatMessages(), PurchaseMessages()}) {
        for (size_t i = 0; i < family.m_Count; ++i) rows.insert(family.m_pRows[i].m_Id);
    }
    EXPECT_EQ(rows.size(), kHandled.size()) << "no id is claimed twice";
}

class ClientMessagesTest : public ClientMessageWorld {};

TEST_F(ClientMessagesTest, UnlistedIdsAndTheIgnoredIdAreConsumedUnread) {
    Start();
    for (int id = 0; id < 256; ++id) {
        if (kHandled.count(id)) continue;
        // 0xA5 marks the start of the body. Reading it back first shows that the read position
        // never moved.
        auto message = Send(clientA, static_cast<uint8_t>(id), Bytes({0xA5, 1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(message->ReadByte(), 0xA5) << id << ": nothing was read";
    }
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(playerA->m_IdleResets, 0);
}

// A client that has not entered the world has no player: every handler stays silent.
TEST_F(ClientMessagesTest, ClientWithoutPlayerIsIgnoredByEveryHandler) {
    Start();
    // With uploads refused, the badge message would be silent for that reason and not because the
    // player is missing.
    g_ServerOptions.m_AllowUploads = 1;
    ClientHandle waiting = engine.AddClient(3, "Charlie");
    Forget();
    std::vector<uint8_t> body(800, 1);
    for (int id : kHandled)
        if (!kReportsWithoutPlayer.count(id)) Send(waiting, static_cast<uint8_t>(id), Bytes(body));
    // Sent again with a real object handle in the body, so the silence does not hang on the filler
    // bytes naming no object.
    Send(waiting, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(playerA->m_hObject); });
    EXPECT_TRUE(Quiet());
    EXPECT_TRUE(engine.IsClientLive(waiting));
    g_ServerOptions.m_AllowUploads = 0;
}

TEST_F(ClientMessagesTest, BadgeHalvesAreStoredOnlyWhileUploadsAreAllowed) {
    Start();
    const int32_t saved = g_ServerOptions.m_AllowUploads;
    // The order matters: the refused pass must come first, while the badge buffer is still zero.
    // After the allowed pass the buffer holds 0x5C.
    for (int32_t allow : {0, 1}) {
        SCOPED_TRACE(allow);
        g_ServerOptions.m_AllowUploads = allow;
        playerA->m_HalfReceived[1] = 0;
        std::vector<uint8_t> body = {1, 1};
        body.resize(2 + Player::kBadgeHalfSize, 0x5C);
        Send(clientA, MID_PLAYER_TEXTURE, Bytes(body));
        EXPECT_EQ(playerA->m_HalfReceived[1], allow);
        EXPECT_EQ(playerA->m_BadgeHalves[1][0], allow ? 0x5C : 0);
    }
    g_ServerOptions.m_AllowUploads = saved;
}

TEST_F(ClientMessagesTest, ClockMismatchDropsTheClientInAdvertisedModesOnly) {
    Start();
    ASSERT_NE(g_pServerLog, nullptr);
    g_pServerLog->Open();
    // The kick list grows over the whole loop: 1 entry after game type 0, still 1 through types 1
    // to 3, and 2 after type 4.
    size_t kicks = 0;
    for (int32_t gameType : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(gameType);
        // Patches the game type inside the running world's start record, where GetGameType() reads
        // it, so one world serves all five passes.
        std::memcpy(m_shell->m_StartRecord + GameServerShell::kGameTypeOffset, &gameType, sizeof(gameType));
        ASSERT_EQ(m_shell->GetGameType(), gameType);
        playerA->m_ClockMismatch = 0;
        Send(clientA, MID_CLOCK_MISMATCH);
        const bool drops = gameType == 0 || gameType == 4;
        EXPECT_EQ(playerA->m_ClockMismatch, drops ? 1 : 0);
        if (drops) ++kicks;
        ASSERT_EQ(engine.Kicks().size(), kicks);
        if (drops) {
            EXPECT_EQ(engine.Kicks().back().client, clientA);
            EXPECT_EQ(engine.Kicks().back().reason, 101u);
        }
        const auto& lines = core().ConsoleLines();
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("has been kicked for client and server time out of sync") != std::string::npos;
        });
        EXPECT_EQ(logged, drops) << "game event 48";
        // Without this, the line logged for game type 0 would still be found in the passes for
        // types 1 to 3.
        core().ClearConsoleLines();
        EXPECT_EQ(playerB->m_ClockMismatch, 0);
    }
}

TEST_F(ClientMessagesTest, FallReportsReachTheSendersPlayer) {
    Start();
    playerA->SetFallStart(10.0f);
    Send(clientA, MID_FALL_START, [](EngineMessage* m) { m->WriteFloat(480.0f); });
    EXPECT_EQ(playerA->m_FallStartHeight, 480.0f);
    EXPECT_EQ(playerB->m_FallStartHeight, 0.0f);
    Send(clientA, MID_FALL_START, Bytes({0, 0}));  // cut short: dropped
    EXPECT_EQ(playerA->m_FallStartHeight, 480.0f);

    // A landing is read whole (height, speed): a short drop costs nothing.
    auto landing = Send(clientA, MID_FALL_LAND, [](EngineMessage* m) {
        m->WriteFloat(470.0f);
        m->WriteFloat(300.0f);
    });
    // The body is two floats, eight bytes. Had the handler read only the height, four bytes would
    // be left and this read would not overrun.
    landing->ReadByte();
    EXPECT_TRUE(landing->IsOverrun()) << "both floats were consumed";
}

TEST_F(ClientMessagesTest, StateReportGoesToThePlayersReader) {
    Start();
    playerA->SetLifeState(10);  // spectating: life state, pitch, yaw, command flags
    auto report = Send(clientA, MID_PLAYER_UPDATE, [](EngineMessage* m) {
        m->WriteByte(10);
        m->WriteFloat(0.25f);
        m->WriteFloat(1.5f);
        m->WriteDWord(0);
        // A sentinel behind the 13 bytes of the report (1 + 4 + 4 + 4). A handler that reads one
        // field too few or too many would not leave it as the next byte.
        m->WriteByte(0xEE);
    });
    EXPECT_EQ(report->ReadByte(), 0xEE) << "the report's fields were read, nothing more";
}

}  // namespace
