#include "ui/software_gl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRegularExpression>

#include "ui/web_engine_processes.h"

namespace kelo::ui {
namespace {

bool gWebGlIsSoftware = false;
bool gWebViewsChecked = false;

}  // namespace

bool IsSoftwareGlRenderer(std::string_view renderer) {
    static const QRegularExpression software(
        QStringLiteral("llvmpipe|softpipe|swrast|swiftshader|software"),
        QRegularExpression::CaseInsensitiveOption);
    const QString name =
        QString::fromUtf8(renderer.data(), static_cast<qsizetype>(renderer.size()));
    return name.trimmed().isEmpty() || name.contains(software);
}

std::string OpenGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name != nullptr ? name : "";
    context.doneCurrent();
    return renderer;
}

bool WebGlIsSoftware() {
    return gWebGlIsSoftware;
}

bool AllowWebGlOnSoftwareGl() {
    if (!IsSoftwareGlRenderer(OpenGlRenderer())) {
        return false;
    }
    // The engine's own blocklist is what turns software OpenGL away; its other ways to software
    // GL (SwiftShader through ANGLE) crash its graphics thread in this engine.
    AddWebEngineFlag("--ignore-gpu-blocklist");
    // Only WebGL, for the movies that need it: the page, a canvas movie's drawing included,
    // is drawn and put together on the processor as it is without OpenGL, which costs less than
    // the same through OpenGL that the processor runs.
    AddWebEngineFlag("--disable-gpu-compositing");
    AddWebEngineFlag("--disable-gpu-rasterization");
    AddWebEngineFlag("--disable-accelerated-2d-canvas");
    gWebGlIsSoftware = true;
    return true;
}

void DrawWebViewsOnTheProcessorWhereOpenGlIs() {
    if (gWebViewsChecked) {
        return;
    }
    gWebViewsChecked = true;
    if (!gWebGlIsSoftware) {
        return;
    }
    // A web view is a scene drawn into the window; with OpenGL the scene takes the engine's
    // frame as a texture, draws it into a texture of its own and then the window's surface,
    // three passes for every frame a game draws, and on the processor's OpenGL each wakes
    // its drawing threads. The software scene graph copies the frame into the window once.
    // The engine has read the scene graph's kind as it started (the first profile): it still
    // offers WebGL on OpenGL, for the movies that need it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace kelo::ui
