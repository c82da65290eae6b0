#include "Application.h"
#include "CommandLine.h"
#include "Descriptors.h"
#include "Form1.h"

#include <ExactTitle.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    kvaros::useFewAllocatorArenas();
    // The arguments are read before anything needs a display, so --help works without one.
    const kvaros::CommandLine line = kvaros::parseCommandLine({argv + 1, argv + argc});
    switch (line.action) {
    case kvaros::CommandLine::Action::Help:
    case kvaros::CommandLine::Action::Version:
        // A failed write is an error, as with the usual tools: kvaros --help >/dev/full.
        return kvaros::writeAnswer(line.message, stdout, stderr);
    case kvaros::CommandLine::Action::Error:
        std::fputs(line.message.toUtf8().constData(), stderr);
        return 2;
    case kvaros::CommandLine::Action::Run:
        break;
    }

    // The toolkit gets the program's name only: no user argument is taken for one of its own
    // options (-reverse, -platform, -qwindowtitle...).
    // Descriptors that run out end the program with a message, never an abort.
    const kvaros::DescriptorGuard descriptors;
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    std::optional<kvaros::Application> application;
    {
        const kvaros::DisplayGuard guard;
        application.emplace(toolkitArgc, toolkitArgv);
    }
    // The toolkit's own dialogs speak Russian too, where its translations are installed.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }

    kvaros::platform::QtDialogs dialogs;
    kvaros::TForm1 form(dialogs);
    if (!kvaros::fitToolkitThreads()) {
        std::fputs(kvaros::kNoDescriptorsMessage, stderr);
        return 1;
    }
    application->afterFailure = [&form] { form.TakeFocusBack(); };
    kvaros::platform::keepExactTitle(form);
    kvaros::closeOnSignals(form);
    // The title bar the toolkit draws itself on Wayland shows a new title only with the
    // window's next frame; the page is presented before its title is set.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                         [&form] { form.update(QRect(0, 0, 1, 1)); });
    }
    form.showMaximized();
    // Without a window manager nobody maximises the window; then fill the screen ourselves.
    // A file named on the command line opens after that, as "Открыть" opens the one its
    // dialog returns, and only once the window is on the screen, so that its notice is seen
    // as from the menu; the load never holds up the window's own size.
    QTimer::singleShot(300, &form, [&form, file = line.file] {
        const QScreen* screen = form.screen();
        std::optional<QSize> size;
        if (screen != nullptr && !form.isFullScreen() && form.frameGeometry() == form.geometry() &&
            form.size() != screen->availableGeometry().size()) {
            form.setGeometry(screen->availableGeometry());
            size = screen->availableGeometry().size();
        }
        if (file) {
            kvaros::whenShown(form, size, [&form, name = *file] { form.OpenNamedFile(name); });
        }
    });
    return QApplication::exec();
}
