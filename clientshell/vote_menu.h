// Votes on the client: the server's map list, the vote menu the Vote command
// opens, the yes/no menu of a running vote, and the two panels that pick the
// map or the player to vote on.
#pragma once

#include <cstdint>
#include <string>

#include "clientshell/gui_dialog.h"
#include "clientshell/hud_choice.h"
#include "clientshell/string_holder.h"

class EngineMessage;
class ListBox;
class PushButton;

// A dialog of the game screens: half the screen's size, in its middle; while
// shown it takes the input from the game and shows the GUI cursor.
class InGamePanel : public Dialog {
public:
    InGamePanel(Widget* parent, int32_t commandId, const char* title) : Dialog(parent, commandId, title, nullptr) {}
    void OnPrepare() override;
    void OnShow() override;
    void OnHide() override;
    // Half the screen's size in its middle: the in-game panels' and the
    // profile dialog's place.
    static void PrepareCentred(Widget* dialog);

protected:
    // A visible, enabled list of one text column as wide as the list, titled
    // with the string `titleId`.
    ListBox* AddOneColumnList(int32_t commandId, int32_t titleId);
};

// The two vote panels: OK (0), Cancel (1) and a one-column list (2).
class VotePanel : public InGamePanel {
public:
    static constexpr int32_t kOkId = 0, kCancelId = 1, kListId = 2;

    VotePanel(Widget* parent, int32_t commandId, int32_t titleId, int32_t columnId);

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnOpen() override;
    void OnAccept() override;

    PushButton* GetOkButton() const;
    PushButton* GetCancelButton() const;
    ListBox* GetList() const;
    int32_t GetSelection() const { return m_Selection; }
    // The rows in view written again.
    void FillList();

protected:
    virtual int32_t RowCount() const = 0;
    // Whether a click may make the row the selection.
    virtual bool IsSelectable(int32_t row) const = 0;
    virtual const char* RowText(int32_t row) const = 0;
    virtual uint8_t VoteMessageId() const = 0;
    // The row was made the selection.
    virtual void OnSelected(int32_t /*row*/) {}
    // Whether the selection may still be voted on.
    virtual bool SelectionHolds() const { return true; }
    void Deselect();

    WidgetWatch m_Ok;
    WidgetWatch m_Cancel;
    WidgetWatch m_List;
    int32_t m_Selection = -1;
};

class MapVotePanel : public VotePanel {
public:
    explicit MapVotePanel(Widget* parent, int32_t commandId = -1);
    // The map list was replaced: a selection whose row no longer names the
    // map selected (selectedName) is dropped, the rows are read from the new
    // list (rows beyond a shorter one show empty, a longer one gets rows for
    // all its maps).
    void OnListReplaced(const std::string& selectedName);

protected:
    int32_t RowCount() const override;
    bool IsSelectable(int32_t row) const override;
    const char* RowText(int32_t row) const override;
    uint8_t VoteMessageId() const override;
};

class KickVotePanel : public VotePanel {
public:
    static constexpr int32_t kRows = 24;
    static constexpr float kRefreshSeconds = 0.25f;

    explicit KickVotePanel(Widget* parent, int32_t commandId = -1);
    // Refreshes from its first frame.
    void OnOpen() override;
    // A selected player who left, or whose index another player now holds,
    // is deselected; the rows are written again.
    void Update(const Rect& rect) override;
    // The world is left: the next level hands the indices out anew, so the
    // selection is dropped and the rows are read again at the next frame.
    void OnWorldLeft();

protected:
    int32_t RowCount() const override { return kRows; }
    bool IsSelectable(int32_t row) const override;
    const char* RowText(int32_t row) const override;
    uint8_t VoteMessageId() const override;
    void OnSelected(int32_t row) override;
    // The selected index still shows the character selected (by its model).
    bool SelectionHolds() const override;

private:
    float m_NextRefresh = 0.0f;
    ObjectHandle m_SelectedModel = nullptr;
};

// The names of the server's maps, in the order the server sent them.
class VoteMapList {
public:
    // Replaces the list; the count stops at the message's end.
    static void ReadFromMessage(EngineMessage* m);
    static int32_t GetCount();
    // "" for an index outside the list.
    static const char* GetName(int32_t index);
    // Every handle freed.
    static void Clear();
};

class VoteMenu {
public:
    static constexpr float kVoteSeconds = 30.0f;
    static constexpr float kResultSeconds = 10.0f;
    static constexpr size_t kNoticeSize = 256;

    // Loads the strings, fills both menus and makes both panels under the GUI root.
    static void Init();
    // The Vote command: closes the vote or yes/no menu when it is up, else
    // opens the yes/no menu while a vote runs, the vote menu otherwise.
    static void OpenMenu();
    static void OnMapVoteStarted(const char* map);
    static void OnKickVoteStarted(const char* name);
    static void ShowVoteResult(uint8_t failed);
    // The server is left: its running vote, and the line showing it or its result, are over for this client.
    static void EndNotice();
    // The world is left: a vote the level change cut short is over; its
    // result, already shown, stays. The kick panel's selection goes.
    static void EndWorldVote();
    static int32_t OnVoteChoice(void* menuObject, ChoiceMenu* menu, int32_t choice);
    static int32_t OnYesNoChoice(void* menuObject, ChoiceMenu* menu, int32_t choice);

    static MapVotePanel* GetMapPanel();
    static KickVotePanel* GetKickPanel();
    static ChoiceMenu* GetVoteMenu();
    static ChoiceMenu* GetYesNoMenu();
    static const char* GetNotice();
    static float GetNoticeExpiry();
    // Handles freed and panels forgotten, for the module's reset.
    static void ResetModuleState();
};
