#include "ui/terminal.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "ui/web_engine_processes.h"

namespace kelo::ui {
namespace {

/// The category of what web pages write to their console; a page's errors (a link or a picture
/// the engine refuses, a script's fault) come in it as critical messages, which are the page's
/// business, not the player's.
constexpr const char* kPageConsoleCategory = "js";

void DropOthersReports(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* category = context.category != nullptr ? context.category : "";
    const bool ours = std::strncmp(category, "kelo", 4) == 0;
    const bool fromAPage = std::strcmp(category, kPageConsoleCategory) == 0;
    if (ours || (!fromAPage && (type == QtCriticalMsg || type == QtFatalMsg))) {
        qt_message_output(type, context, message);
    }
}

}  // namespace

bool WantsVerboseTerminal(int& argc, char** argv) {
    bool verbose = platform::EnvironmentVariable("KELO_DEBUG").value_or("") == "1";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            break;
        }
    }
    return verbose;
}

void QuietTerminal() {
    // Chromium writes its own log straight to the terminal; only fatal errors stay.
    AddWebEngineFlag("--log-level=3");
    qInstallMessageHandler(DropOthersReports);
}

}  // namespace kelo::ui
