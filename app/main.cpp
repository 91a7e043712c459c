// quillon: the desktop program. Start-up order matters: translators are installed before
// the main window is built, since every visible text is translated at construction.

#include "app/Startup.h"
#include "app/gui/CTarnwick.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString language = quillon::app::readLanguage(quillon::platform::programDir());
    quillon::app::installTranslators(&app, quillon::platform::programDir(), language);

    CTarnwick window;
    app.setStyleSheet(quillon::app::loadStyleSheet(quillon::platform::programDir()));
    window.show();
    return app.exec();
}
