#pragma once
// The unit-number listing of the debug submenu ("View internal WIDs"): a text viewer of
// its own, shown without waiting, so it can stay open beside the shared viewer.

#include "windows/SharedWindow.h"
#include "windows/TextViewer.h"

namespace mainwindow {

class UnitNumberListing : public windows::TextViewer, public windows::SharedWindow<UnitNumberListing> {
    Q_OBJECT
public:
    // "wids stand @ ", then "i. number" for every unit record, each line ended by CR LF.
    static QString listing();

    void unloading() { clearText(); }

protected:
    void unloadViewer() override { unload(); }

private:
    friend class windows::SharedWindow<UnitNumberListing>;
    UnitNumberListing();
};

} // namespace mainwindow
