// The team page of the in-game menu: a column per team of the world (at most
// four) with its name, flag and members, and the selected team's description
// below. The pick is only proposed to the menu, which asks the server.
#pragma once

#include <cstdint>

#include "clientshell/draw_helper.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class Label;
class ListBox;
class TextBlock;

// Column states.
constexpr int32_t kTeamColumnOpen = 0;
constexpr int32_t kTeamColumnSelected = 1;
constexpr int32_t kTeamColumnFull = 2;

class WTeamList : public Widget {
public:
    static constexpr int32_t kMaxMembers = 36;

    WTeamList(Widget* parent, int32_t columnIndex, int32_t teamId, const Rect* rect);
    ~WTeamList() override;

    // The members read again from the client slots; the state follows.
    void Refresh();
    bool IsFull() const;
    void SetSelected(bool on);

    void OnShow() override;
    void OnResourcesReloaded(int32_t reason) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;

    int32_t GetState() const { return m_State; }
    int32_t GetMemberCount() const { return m_MemberCount; }
    const char* GetMemberName(int32_t index) const;
    int32_t GetTeamId() const { return m_TeamId; }
    Label* GetTitle() const { return m_Title; }
    ListBox* GetMemberList() const { return m_MemberList; }
    void GetFlagPlace(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;

private:
    struct Member {
        StringHandle name = nullptr;
        int32_t specialty = 8;
    };
    void ClearMembers();
    void SetState(int32_t state);

    int32_t m_ColumnIndex;
    int32_t m_ListFlags = 0;  // bit 0: the selected column
    int32_t m_TeamId;
    Member m_Members[kMaxMembers];
    int32_t m_MemberCount = 0;
    bool m_HasLocalPlayer = false;  // the local player is one of the members
    ListBox* m_MemberList;
    Label* m_Title;
    int32_t m_State = 3;
    int32_t m_FlagX = 0, m_FlagY = 0;
    int32_t m_FlagW = 16, m_FlagH = 16;
    TextureHandle m_Flag = nullptr;
    FrameStyle m_Frame{1, 0};
};

class WTeamSelect : public Widget {
public:
    static constexpr int32_t kColumns = 4;

    WTeamSelect(Widget* parent, uint32_t flags, const Rect* rect);

    // -1 clears; a full team or an index outside the teams in use changes nothing.
    void CanJoinTeam(int32_t index);
    // Direction 0 the next column, 1 the previous; -1 when none can be joined.
    int32_t GetNextAvailableTeam(int32_t direction) const;
    void RefreshLists();

    void OnShow() override;
    int32_t OnKeyDown(int32_t key) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;

    int32_t GetSelectedTeam() const { return m_SelectedTeam; }
    int32_t GetTeamCount() const { return m_TeamCount; }
    WTeamList* GetList(int32_t column) const { return column >= 0 && column < kColumns ? m_Lists[column] : nullptr; }
    TextBlock* GetDescription() const { return m_Description; }
    const Rect& GetDescriptionRect() const { return m_DescriptionRect; }

private:
    int32_t m_SelectedTeam = -1;
    int32_t m_TeamCount = 0;
    Rect m_DescriptionRect;
    Rect m_ListArea;
    WTeamList* m_Lists[kColumns] = {};
    TextBlock* m_Description;
    FrameStyle m_Frame{1, 1};
};
