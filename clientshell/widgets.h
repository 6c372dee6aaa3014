// Widgets and the widget manager (built later): the calls the shell and the
// GUI root make.
#pragma once

#include <cstdint>
#include <vector>

#include "clientshell/seam_trace.h"

// A rectangle in screen pixels: x, y, width, height.
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// A widget owns its children and deletes them with itself.
class Widget {
public:
    Widget() = default;
    explicit Widget(Widget* parent) {
        if (parent) parent->m_Children.push_back(this);
    }
    virtual ~Widget() {
        for (Widget* child : m_Children) delete child;
    }
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    void SetRect(const Rect& rect) { m_Rect = rect; }
    const Rect& GetRect() const { return m_Rect; }
    void Show() { m_Visible = true; }
    void Hide() {
        ClientSeamTrace("Widget::Hide");
        m_Visible = false;
    }
    bool IsVisible() const { return m_Visible; }
    // Tells this widget and every one below it that the GUI fonts and textures were (re)loaded.
    void BroadcastResourcesReloaded(int32_t /*reason*/) {}

private:
    Rect m_Rect;
    bool m_Visible = false;
    std::vector<Widget*> m_Children;
};

class WidgetManager : public Widget {
public:
    static WidgetManager* Get() { return nullptr; }  // the one manager, or null
    void Update() { ClientSeamTrace("WidgetManager::Update"); }
    void Draw() { ClientSeamTrace("WidgetManager::Draw"); }
    // Non-zero when a widget takes the command.
    int32_t CommandOn(int32_t command) {
        ClientSeamTracef("WidgetManager::CommandOn %d", command);
        return 0;
    }
    int32_t CommandOff(int32_t command) {
        ClientSeamTracef("WidgetManager::CommandOff %d", command);
        return 0;
    }
};
