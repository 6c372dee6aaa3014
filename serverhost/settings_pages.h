// The four settings pages as models: each field's value as text, which fields
// are enabled, the page's store-writing step with its setter order, and the
// handlers that write at once. The walk drives them on a HostView.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/server_options.h"
#include "serverhost/map_rotation.h"

class HostView;

enum class FieldKind { kText, kNumber, kCheck, kSlider, kBandwidth, kRotation };
// What a change of the field does besides marking the page modified.
enum class FieldAction { kMark, kStoreAtOnce };

struct PageField {
    const char* label;
    FieldKind kind;
    int low = 0, high = 0;     // slider range; text length for texts
    int enabledBy = -1;        // index of the check box that enables it (-1: always)
    FieldAction action = FieldAction::kMark;
    bool masked = false;
    std::string value;
    int kept = 0;  // the custom rate, shown again when CUSTOM is chosen
};

class SettingsPage {
public:
    using StoreFn = bool (*)(SettingsPage& page, ServerOptions& options, std::string* refusal);
    using InitFn = void (*)(SettingsPage& page, ServerOptions& options);

    SettingsPage(const char* title, std::vector<PageField> fields, InitFn init, StoreFn store)
        : m_title(title), m_fields(std::move(fields)), m_init(init), m_store(store) {}

    const char* Title() const { return m_title; }
    std::vector<PageField>& Fields() { return m_fields; }
    const PageField& Field(size_t i) const { return m_fields[i]; }
    bool Enabled(size_t field) const;
    void Init(ServerOptions& options) { m_init(*this, options); }
    // The store-writing step; false (with the message) when it refuses.
    bool Store(ServerOptions& options, std::string* refusal) { return m_store(*this, options, refusal); }
    // A value typed into a field: checked and normalised as the control would;
    // false when the text is not a value of the field.
    bool Set(size_t field, const std::string& text);

    int Int(size_t field) const;           // decimal integer, 0 when the text is no number
    float Fraction(size_t field) const;    // slider position / 100
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    const char* m_title;
    std::vector<PageField> m_fields;
    InitFn m_init;
    StoreFn m_store;
    bool m_modified = false;
};

// The pages in their order: Server, Rules, Team Rules, Advanced.
std::vector<SettingsPage> MakeSettingsPages();

enum class WalkResult { kOk, kCancel };
// Walks the pages on the view: each enabled field with its value (Enter keeps),
// "next", "back", "ok", "apply", "cancel"; the end of input cancels.
// `editRotation` runs the rotation editor (the Rules page's button); every
// store-writing step runs through `runStep` when one is given.
WalkResult WalkSettings(HostView& view, ServerOptions& options, const std::function<void()>& editRotation,
                        const StoreStep& runStep = nullptr);
