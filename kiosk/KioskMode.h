#pragma once

namespace Pemberlo {

// How the kiosk shows itself. Started without options it is the designed window; the rating
// station's launcher asks for the station.
struct KioskMode {
    // A rating station (--station): the form as large as the screen allows, centred, the rest of
    // the screen in the form's own colour, every control touch-sized.
    bool station = false;
};

} // namespace Pemberlo
