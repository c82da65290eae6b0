#include "Application.h"
#include "Form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    kvaros::Application application(argc, argv);
    // The toolkit's own dialogs speak Russian too, where its translations are installed.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }

    kvaros::platform::QtDialogs dialogs;
    kvaros::TForm1 form(dialogs);
    application.afterFailure = [&form] { form.TakeFocusBack(); };
    form.showMaximized();
    // Without a window manager nobody maximises the window; then fill the screen ourselves.
    QTimer::singleShot(300, &form, [&form] {
        const QScreen* screen = form.screen();
        if (screen != nullptr && form.frameGeometry() == form.geometry() &&
            form.size() != screen->availableGeometry().size()) {
            form.setGeometry(screen->availableGeometry());
        }
    });
    // A file named on the command line opens as "Открыть" opens the one its dialog returns.
    // argv keeps the name's bytes as they are, valid UTF-8 or not.
    if (argc > 1) {
        form.OpenFileByName(std::string(argv[1]));
    }
    return QApplication::exec();
}
