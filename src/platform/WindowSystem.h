#pragma once

class QWidget;

// What the window system lets the program do, and a start-up report for
// whoever runs the program from a script.
namespace WindowSystem {

// Whether the program may place its top-level windows itself (restore a
// position, snap to the screen's edges, open a pop-up at a point of the
// screen). Wayland keeps window positions to the compositor: there the
// program leaves positions alone and only sizes count.
bool CanPlaceWindows();

// With the environment variable TAVORA_STARTUP_REPORT set, once Window is
// on the screen the program writes to stderr which window system it runs
// on and which data file it reads:
//   Tavora platform: <Qt platform name>
//   Tavora data: <path of tavora.data>       (or "missing <path>")
//   Tavora window: shown
// Without the variable nothing is written.
void ReportWhenShown(QWidget& Window);

}  // namespace WindowSystem
