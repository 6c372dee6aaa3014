// The status board: the client's table of team names and client rows, kept
// through the flat StatusBoard_* calls by the shell's message handlers, and
// the panels told of every change: the full-screen scoreboard and the
// intelligence screen's viewpoint lists.
#pragma once

#include <cstdint>

#include "clientshell/draw_helper.h"
#include "clientshell/view_mode.h"
#include "clientshell/widgets.h"

constexpr int32_t kStatusBoardTeams = 4;
constexpr int32_t kStatusBoardRows = 36;
constexpr int32_t kStatusBoardNameSize = 32;  // 31 characters and the terminator

struct StatusBoardTeam {
    char name[kStatusBoardNameSize] = {};
    int32_t members[kStatusBoardRows] = {};
    int32_t memberCount = 0;
};

struct StatusBoardRow {
    char name[kStatusBoardNameSize] = {};
    int32_t team = -1;
    int32_t specialty = 0;
    int32_t healthState = 0;
    int32_t status = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

// Every change reaches each panel alive; a panel links itself at the head of
// the list when made and unlinks when destroyed.
class StatusBoardPanel : public Widget {
public:
    StatusBoardPanel(Widget* parent, uint32_t flags, const Rect* rect);
    ~StatusBoardPanel() override;

    virtual void OnTeamCount(int32_t /*count*/) {}
    virtual void OnClientChanged(int32_t /*row*/) {}
    virtual void OnClientRemoved(int32_t /*row*/) {}
    virtual void OnClientTeamChanged(int32_t /*row*/, int32_t /*oldTeam*/, int32_t /*newTeam*/) {}
    virtual void OnClientSpecialtyChanged(int32_t /*row*/, int32_t /*oldSpecialty*/, int32_t /*newSpecialty*/) {}
    virtual void OnSecurityCamBound(int32_t /*cameraId*/) {}
    virtual void Refresh() {}

    static StatusBoardPanel* First() { return s_Head; }
    StatusBoardPanel* Next() const { return m_Next; }

private:
    static inline StatusBoardPanel* s_Head = nullptr;
    StatusBoardPanel* m_Prev = nullptr;
    StatusBoardPanel* m_Next = nullptr;
};

// The full-screen scoreboard: one table per team from the live characters.
class StatusBoard : public StatusBoardPanel {
public:
    explicit StatusBoard(Widget* parent);
    ~StatusBoard() override;
    // The one scoreboard, or null.
    static StatusBoard* Get();

    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnShow() override;

    // The heartbeat of a client's character at (x, y), its alpha in the top
    // byte; the animation steps once per frame per client however often drawn.
    static void DrawHeartbeat(int32_t client, int32_t x, int32_t y, uint8_t alpha);
    // Width and height of the heartbeat pictures (all share one size).
    static int32_t HeartbeatWidth();

    static constexpr int32_t kMaxGroup = 24;
    struct Group {
        int32_t members[kMaxGroup] = {};  // client indices of the rows shown
        int32_t count = 0;                // rows shown
        int32_t players = 0;              // every member, shown or not
        int32_t kills = 0, deaths = 0;
        uint32_t rowColour = 0, bandColour = 0;
    };
    // The teams' groups as the last draw built them.
    const Group& GetGroup(int32_t team) const { return m_Groups[team]; }
    // Draws one team's table at y; returns its height.
    int32_t DrawTeam(int32_t team, int32_t y, bool localTeam);
    void BuildTeams();

private:
    enum Caption { kCapMembers, kCapSpecialty, kCapKills, kCapPing, kCapValue1, kCapValue2, kCapDone, kCapNotDone,
                   kCaptionCount };
    const char* CaptionText(int32_t caption) const;

    FrameStyle m_Frame{1, 1};
    StringHandle m_Captions[kCaptionCount] = {};
    Group m_Groups[kStatusBoardTeams];
};

// A small clickable list of view slots.
class SlotList : public Widget {
public:
    SlotList(Widget* parent, int32_t count, int32_t notifyId);
    ~SlotList() override;

    ViewMode* GetSlot(int32_t i);
    int32_t GetCount() { return m_Count; }
    int32_t GetNotifyId() const { return m_NotifyId; }
    // Row height: the body font's, at least 18.
    static int32_t RowHeight();

    // One slot's icons and text in the rect (the list adds the tracked background).
    static void DrawSlot(const ViewMode& slot, const Rect& rect, uint32_t textColour);

    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    static constexpr uint32_t kTracking = 0x1;
    static constexpr uint32_t kButtonHeld = 0x2;
    uint32_t GetTrackState() const { return m_Track; }
    int32_t GetSlotUnderMouse() const { return m_Under; }

private:
    int32_t SlotAt(int32_t x, int32_t y) const;

    ViewMode* m_Slots = nullptr;
    int32_t m_Count = 0;
    int32_t m_NotifyId = 0;
    uint32_t m_Track = 0;
    int32_t m_Under = -1;
};

// The intelligence officer's lists: team-mates (list 0) and security cameras (list 1).
class ViewpointList : public StatusBoardPanel {
public:
    static constexpr int32_t kSlots = 12;

    explicit ViewpointList(Widget* parent);

    SlotList* GetList(int32_t i);
    // The intel screen's view buttons for the map and for no view.
    static ViewMode& TacticalMapMode();
    static ViewMode& EmptyMode();

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnClientChanged(int32_t row) override;
    void OnClientRemoved(int32_t row) override;
    void OnClientSpecialtyChanged(int32_t row, int32_t oldSpecialty, int32_t newSpecialty) override;
    void OnSecurityCamBound(int32_t cameraId) override;
    void Refresh() override;

    // `leaving`: a row the panels hear being removed, left out.
    void RebuildTeamMates(int32_t leaving = -1);
    void AddCamera(int32_t cameraId);

private:
    WidgetWatch m_Lists[2];
};

// The module's table.
void StatusBoard_SetTeamCount(int32_t count);
void StatusBoard_SetLocalClient(int32_t row);
// The world is left: the local row is unknown until the next world's own entry names it.
void StatusBoard_ForgetLocalClient();
void StatusBoard_SetTeamName(int32_t team, const char* name);
void StatusBoard_AddClient(int32_t row, int32_t team, int32_t specialty, const char* name);
void StatusBoard_RemoveClient(int32_t row);
void StatusBoard_SetClientName(int32_t row, const char* name);
void StatusBoard_SetClientTeam(int32_t row, int32_t team);
void StatusBoard_SetClientSpecialty(int32_t row, int32_t specialty);
// The health state (0-3) of a health value.
int32_t StatusBoard_SetClientHealth(int32_t row, int32_t health);
void StatusBoard_SetClientStatus(int32_t row, int32_t value1, int32_t value2, int32_t status);
void StatusBoard_OnSecurityCamBound(int32_t cameraId);
void StatusBoard_Refresh();
void StatusBoard_ClearMarks();
// Shows or hides the scoreboard panel of the GUI root.
void StatusBoard_Show(bool on);

int32_t StatusBoard_GetTeamCount();
int32_t StatusBoard_GetLocalClient();
// Null outside 0-3 / 0-35.
const StatusBoardTeam* StatusBoard_GetTeam(int32_t team);
const StatusBoardRow* StatusBoard_GetRow(int32_t row);
// Back to the module's start: no teams, empty rows, no local client.
void StatusBoard_ResetModuleState();
