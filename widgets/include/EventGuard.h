#pragma once

#include "Dialogs.h"
#include "Errors.h"

#include <exception>
#include <utility>

// Runs `handler` so that no failure crosses the event loop: whatever it lets through is shown in
// the default error box and the program goes on.
template <typename Handler> void runGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const AppError& error) {
        showDefaultError(error.text());
    } catch (const std::exception& error) {
        showDefaultError(QString::fromLocal8Bit(error.what()));
    }
}

// Wraps an event handler for connect(): guarded(this, &TForm1::Button1Click).
template <typename Window> auto guarded(Window* window, void (Window::*handler)()) {
    return [window, handler] {
        runGuarded([&] { (window->*handler)(); });
    };
}
