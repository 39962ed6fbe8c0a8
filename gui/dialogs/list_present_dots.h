// The users-present window's share of the program's 80 ms animation tick.
#pragma once

namespace vn {

// While the window is open and looking for users, its header shows the
// looking-up text with the dots of the tick count.
void show_present_looking_dots(int tick);

// Hands the step to the animation tick (the main window installs it).
void install_present_dots_hook();

}  // namespace vn
