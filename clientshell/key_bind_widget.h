// Key-binding cells of the controls pages: one cell per bindable action,
// showing the key, mouse button or wheel direction bound to it. A click makes
// the cell wait for the next tracked input, which becomes the binding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class KeyBindWidget : public Widget {
public:
    static constexpr int32_t kNameSize = 64;
    static constexpr int32_t kEventCapacity = 8;
    static constexpr float kLockout = 0.2f;

    // Always enabled; unbound, not waiting, no lockout. The last argument is not used.
    KeyBindWidget(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t unused);
    ~KeyBindWidget() override;

    int32_t OnKeyDown(int32_t virtualKey) override;
    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    // A hidden cell cannot see the input it waits for: the wait ends, binding nothing.
    void OnHide() override;

    // The action the cell binds, by its command id; unknown ids leave it unnamed.
    void SetAction(int32_t commandId);
    // Unbinds the cell's key in the engine and forgets it (nothing when unbound).
    void ClearBinding();
    // Takes a binding the engine already holds, as the controls pages read it.
    void ShowBinding(const char* keyName, const char* deviceName, float rangeLow, float rangeHigh);

    bool IsWaiting() const { return m_Waiting; }
    bool IsBound() const { return m_KeyName[0] != '\0'; }
    float GetLockout() const { return m_Lockout; }
    int32_t GetCommandId() const { return m_CommandId; }
    const char* GetActionName() const;
    const char* GetKeyName() const { return m_KeyName; }
    const char* GetDeviceName() const { return m_DeviceName; }
    float GetRangeLow() const { return m_RangeLow; }
    float GetRangeHigh() const { return m_RangeHigh; }

    // Frees the two wheel texts (loaded on the first draw) and empties the
    // registry (client module reset).
    static void ResetModuleState();

private:
    void Press();
    bool OfferEvent(const uint8_t* record);
    void BindKey(const uint8_t* record);
    bool BindWheel(const uint8_t* record);
    void StopWaiting();
    void SetNames(const char* keyName, const char* deviceName);

    bool m_Waiting = false;
    float m_Lockout = 0.0f;
    uint8_t m_Events[kEventCapacity][EngineClient::kTrackedInputSize] = {};
    StringHandle m_ActionName = nullptr;
    int32_t m_CommandId;
    char m_KeyName[kNameSize] = {};
    char m_DeviceName[kNameSize] = {};
    float m_RangeLow = 0.0f;
    float m_RangeHigh = 0.0f;
};

// Every cell of the controls pages, in the order the options code adds them.
// Nothing removes entries; the cells are the pages' to destroy.
class KeyBindRegistry {
public:
    static constexpr int32_t kCapacity = 100;
    // False, with a console line, once the table is full.
    static bool Add(KeyBindWidget* cell);
    static int32_t Count();
    static KeyBindWidget* Get(int32_t index);  // null outside 0..Count()-1
};

// The text to show for a key's name: a one-character name becomes the
// character that key types in the current keyboard layout; anything else is
// copied, cut to size - 1 characters. The result is always terminated.
void GetKeyDisplayName(char* out, const char* keyName, size_t size);
