#pragma once
// How the web view gets its pixels to the window, chosen before WebKit starts.

namespace zarilon::window {

// WebKit hands rendered frames to the window in buffers of a GPU render node when it can.
// Where the machine has no render node at all (a virtual display, no GPU driver), trying
// costs more than a second before the first paint and ends on shared memory anyway; there it
// goes to shared memory at once. Compositing stays on, and a choice in the environment wins.
void choose_web_renderer();

}  // namespace zarilon::window
