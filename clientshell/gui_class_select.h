// The specialty page of the in-game menu: six specialty cards in a row and
// the intelligence officer's button, each with the count of team-mates who
// already have it, over the team's group photo. The pick is stored in the
// menu, which asks the server when the page is left.
#pragma once

#include <cstdint>

#include "clientshell/tiled_bitmap.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class TextBlock;

class ClassSelectScreen : public Widget {
public:
    static constexpr int32_t kButtons = 7;     // 0-5 the cards, 6 the officer
    static constexpr int32_t kNoButton = 7;    // stands for no specialty
    static constexpr int32_t kNoSpecialty = 8;

    ClassSelectScreen(Widget* parent, uint32_t flags, const Rect* rect);
    ~ClassSelectScreen() override;

    static int32_t ButtonToSpecialty(int32_t button);  // 8 for button 7 or any other value
    static int32_t SpecialtyToButton(int32_t specialty);  // -1 for the VIP and unknown values

    bool CanSelectSpecialty(int32_t specialty) const;
    void ShowSpecialty(int32_t specialty);
    // Direction 0 the next button, 1 the previous; 7 when none is allowed.
    int32_t GetNextAvailableSpecialty(int32_t button, int32_t direction) const;
    void SetTeamPicture();
    void SetTeamId(int32_t team) { m_Team = team; }
    // Shows the specialty and selects its button (none for the VIP).
    void Select(int32_t specialty);
    void ShowNone();

    void OnShow() override;
    void OnHide() override { m_OnScreen = false; }
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    int32_t OnKeyDown(int32_t key) override;
    void OnResourcesReloaded(int32_t reason) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;

    int32_t GetSelectedButton() const { return m_SelectedButton; }
    int32_t GetTeam() const { return m_Team; }
    // Page coordinates of a button; all zero for any other index.
    Rect GetButtonRect(int32_t button) const;
    TextBlock* GetDescription() const { return m_Description; }
    TextureHandle GetPicture() const { return m_Picture; }
    const TiledBitmap& GetBackground() const { return m_Background; }
    // Other players of the team with that specialty, at most 99.
    int32_t CountTeamMates(int32_t specialty) const;

private:
    // The pick of a key or a click, then the selected button's specialty stored in the menu.
    void Pick(int32_t button);
    void StoreSelection();

    Rect m_ButtonRects[kButtons] = {};
    int32_t m_SelectedButton = kNoButton;
    StringHandle m_SpecialtyName = nullptr;
    TextBlock* m_Description;
    Rect m_PictureRect;
    TextureHandle m_Picture = nullptr;
    int32_t m_PictureW = 16, m_PictureH = 16;
    TiledBitmap m_Background;
    int32_t m_Team = -1;
    bool m_OnScreen = false;  // shown since last hidden
};
