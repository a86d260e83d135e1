#pragma once

#include <functional>

// SIGTERM (a session ending, `kill`) as a request on the GUI thread: the
// signal only writes a byte into a pipe, which the event loop reads and then
// calls Handler. One handler for the program; a later call replaces it. An
// empty Handler gives the signal back its default effect.
void OnTermSignal(std::function<void()> Handler);
