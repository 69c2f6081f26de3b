#pragma once

namespace Pemberlo {

// How the kiosk shows itself. Started without options, on a screen without touch, it is the
// designed window.
struct KioskMode {
    // A rating station (--station): the form as large as the screen allows, centred, the rest of
    // the screen in the form's own colour, every control touch-sized.
    bool station = false;

    // The kiosk's on-screen keyboard, below the form.
    enum class Keyboard {
        None,    // no keyboard: the designed window
        OnTouch, // on a touch screen: it comes when the comment box is touched, goes when done
        Always,  // shown throughout (--keyboard)
    };
    Keyboard keyboard = Keyboard::None;
};

} // namespace Pemberlo
