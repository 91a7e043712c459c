// quillon: the desktop program. Start-up order matters: translators are installed before
// the main window is built, since every visible text is translated at construction.

#include "app/gui/CTarnwick.h"
#include "config/Startup.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFontDatabase>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const quillon::config::LanguageChoice language =
        quillon::config::chooseLanguage(quillon::config::readLanguage(quillon::platform::programDir()),
                                        !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    if (!language.note.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(language.note));
    quillon::config::installTranslators(&app, quillon::platform::programDir(), language.language);

    CTarnwick window;
    app.setStyleSheet(quillon::config::loadStyleSheet(quillon::platform::programDir()));
    window.show();
    return app.exec();
}
