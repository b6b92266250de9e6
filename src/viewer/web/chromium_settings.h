#pragma once
// Settings of the Chromium that runs the player page. The page is the only
// web content of the program, so they apply to the whole process, and they
// must be made before Chromium starts (before the application object, like
// the scheme registration).
namespace viewer {

// Adds to QTWEBENGINE_CHROMIUM_FLAGS (and, without a GPU, sets
// QT_QUICK_BACKEND) unless the user has set the same things.
void prepareChromium();

// Whether the machine has a GPU with a render node: without one, OpenGL is a
// software rasteriser, which only costs memory over plain software drawing.
bool hasRenderNode();

} // namespace viewer
