#pragma once
// The hourglass pointer around long work. Not nested: one BusyCursorOff ends any number
// of BusyCursorOn calls.

namespace windows {

void BusyCursorOn();
void BusyCursorOff();

// While one lives (a run of many fixes, each of which turns the hourglass on and off a few
// times in a millisecond), BusyCursorOff leaves the hourglass up until the next BusyCursorOn
// takes it over, the message loop waits for the user (a box), or the last one ends: each
// change of the pointer waits for the display.
class BusyCursorRun {
public:
    BusyCursorRun();
    ~BusyCursorRun();
    BusyCursorRun(const BusyCursorRun&) = delete;
    BusyCursorRun& operator=(const BusyCursorRun&) = delete;
};

} // namespace windows
