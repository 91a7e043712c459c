// quillon: the desktop program. Start-up order matters: translators are installed before
// the main window is built, since every visible text is translated at construction.

#include "app/gui/CTarnwick.h"
#include "config/Startup.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString language = quillon::config::readLanguage(quillon::platform::programDir());
    quillon::config::installTranslators(&app, quillon::platform::programDir(), language);

    CTarnwick window;
    app.setStyleSheet(quillon::config::loadStyleSheet(quillon::platform::programDir()));
    window.show();
    return app.exec();
}
