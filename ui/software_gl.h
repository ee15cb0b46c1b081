#pragma once

#include <string>
#include <string_view>

namespace kelo::ui {

/// Whether OpenGL whose renderer is called `renderer` (GL_RENDERER) draws on the processor
/// (Mesa's llvmpipe, softpipe and swrast, SwiftShader, ...). An empty name, as none is read where
/// no context can be made, counts as such.
bool IsSoftwareGlRenderer(std::string_view renderer);

/// GL_RENDERER of a context made as the window's are; empty when none can be made. Needs the
/// application object.
std::string OpenGlRenderer();

/// Where OpenGL draws on the processor (no graphics card, a virtual screen), has the web engine
/// give pages WebGL all the same: it refuses software OpenGL by default, and a movie that the
/// runtime's canvas renderer cannot draw needs a WebGL one. Where OpenGL is the graphics card's,
/// nothing changes. Once the application object is made and before the first web view, whose
/// start reads the engine's flags; whether it did.
bool AllowWebGlOnSoftwareGl();

/// Where AllowWebGlOnSoftwareGl let the engine offer WebGL on software OpenGL, has Qt draw the
/// web views on the processor without OpenGL, which costs a playing game less there. Right after
/// the first web engine profile is made, which starts the engine, and before the first web
/// view; later calls do nothing. The engine still sees OpenGL, so pages keep their WebGL.
void DrawWebViewsOnTheProcessorWhereOpenGlIs();

/// Whether AllowWebGlOnSoftwareGl found software OpenGL and let the engine offer WebGL on it.
bool WebGlIsSoftware();

}  // namespace kelo::ui
