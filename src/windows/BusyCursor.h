#pragma once
// The hourglass pointer around long work. Not nested: one BusyCursorOff ends any number
// of BusyCursorOn calls.

void BusyCursorOn();
void BusyCursorOff();
