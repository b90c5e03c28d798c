#pragma once
// "Created on first use and reused": one instance per window class. unload() destroys it,
// so the next instance() starts from the design state. A class may define unloading(),
// which runs before the window goes.

#include <QPointer>
#include <QWidget>

namespace windows {

template <typename T> class SharedWindow {
public:
    static T* instance()
    {
        if (!s_instance)
            s_instance = new T;
        return s_instance;
    }
    static bool isLoaded() { return !s_instance.isNull(); }
    static void unload()
    {
        T* w = s_instance;
        if (!w)
            return;
        if constexpr (requires { w->unloading(); })
            w->unloading();
        s_instance = nullptr;
        w->hide();
        // Later, not now: unload often runs inside one of the window's own handlers.
        w->deleteLater();
    }

protected:
    static inline QPointer<T> s_instance;
};

} // namespace windows
