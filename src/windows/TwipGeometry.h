#pragma once
// A window's or a control's position and size in twips (15 to a pixel), as the window holds
// it: floating point, before rounding to pixels.

namespace windows {

struct TwipGeometry {
    double left = 0, top = 0, width = 0, height = 0;
};

} // namespace windows
