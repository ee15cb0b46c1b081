// Kelo: plays the game pack carried at the end of its own executable.
#include <QApplication>
#include <QTimer>

#include "app/start_up.h"
#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(kelo::ui::kApplicationTitle);
    kelo::ui::TfrmMain frmMain(kelo::TStartupSource::ThisProgram());
    if (frmMain.TerminationRequested()) {
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    } else {
        frmMain.show();
    }
    application.exec();
    return 0;
}
