// Every game message a client sends comes through one table: the id picks the
// handler and the handler gets the sender and the reader, positioned after
// the id. Each family of handlers brings its rows as a table; the dispatcher
// only forwards. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/engine_interfaces.h"

class Player;

using ClientMessageHandler = void (*)(ClientHandle client, EngineMessage* reader);

struct ClientMessageRow {
    uint8_t m_Id;
    ClientMessageHandler m_Handler;
};

// The rows of one handler family.
struct ClientMessageFamily {
    const ClientMessageRow* m_pRows;
    size_t m_Count;
};

class ClientMessages {
public:
    // Runs the id's handler. 255 and every id without a handler are consumed
    // unread and unanswered; so is every message but the password answer from
    // a client that has not passed the password check.
    static void Dispatch(ClientHandle client, uint8_t id, EngineMessage* reader);
    // The handler of an id, or null.
    static ClientMessageHandler Find(uint8_t id);
    // The sender's player; null for a client that has not entered the world.
    static Player* GetPlayer(ClientHandle client);
};

// The families, each defined by its own source unit.
ClientMessageFamily ItemUseMessages();      // weapons and equipment: 0-44, 82, 83, 132, 181, 242
ClientMessageFamily PlayerStateMessages();  // the player's reports: 96, 103, 107, 142, 143
ClientMessageFamily JoiningMessages();      // joining, team and specialty: 52, 53, 73, 95, 146, 147, 150, 151, 185
ClientMessageFamily TeamMessages();         // team communication: 140, 141, 178, 210
ClientMessageFamily ChatMessages();         // chat, votes and administration: 135, 136, 188, 243, 245-248, 250
ClientMessageFamily PurchaseMessages();     // buying and selling: 55-59

// Tells a client that has just joined of the vote that runs, if any.
void SendRunningVoteTo(ClientHandle client);

// Tells the player's client his team-mates' scan modes and which of them hold
// their detector.
void SendTeamScanModes(Player* player, int32_t team);

// A player moved from one team to another: the new team's record takes his
// detector's scan mode (his screen still shows it), the old team's forgets
// him. Gives his detector's kind on the old team (0 for no team).
int32_t MoveScanMode(int32_t index, int32_t oldTeam, int32_t newTeam);

class Actor;
// A player the server has put on another team keeps his detector: his new
// team-mates' clients hear its scan mode (178) and its kind (179 or 180,
// stored in the team's record), and his own client hears theirs.
void TellNewTeamOfDetectors(Actor* mover, int32_t kind);
