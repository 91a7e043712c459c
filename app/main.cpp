// quillon: the desktop program. Start-up order matters: translators are installed before
// the main window is built, since every visible text is translated at construction.

#include "app/gui/CTarnwick.h"
#include "config/Startup.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Settings come from the program directory; translations and the skin are read-only files
    // beside the binary or in the installed share folder.
    const quillon::config::LanguageChoice language =
        quillon::config::chooseLanguage(quillon::config::readLanguage(quillon::platform::programDir()),
                                        !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    if (!language.note.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(language.note));
    const QString languageRoot = QFileInfo(quillon::platform::resourcePath(QStringLiteral("language"))).path();
    quillon::config::installTranslators(&app, languageRoot, language.language);

    CTarnwick window;
    const QString skinRoot = QFileInfo(quillon::platform::resourcePath(QStringLiteral("skin"))).path();
    app.setStyleSheet(quillon::config::loadStyleSheet(skinRoot));
    window.show();
    return app.exec();
}
