#pragma once
// The hourglass pointer around long work. Not nested: one BusyCursorOff ends any number
// of BusyCursorOn calls.

namespace windows {

void BusyCursorOn();
void BusyCursorOff();

} // namespace windows
