// movra-gallery: every custom control in its default state and in named states.
//   movra-gallery             shows them in a window
//   movra-gallery --save DIR  writes each one, drawn off-screen at its own size, to DIR/NAME.png

#include "app/translations.h"
#include "gallery/gallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextStream>

namespace {

int SaveAll(const QString &directory)
{
    QTextStream err(stderr);
    if (!QDir().mkpath(directory)) {
        err << "movra-gallery: cannot create " << directory << '\n';
        return 1;
    }
    int failures = 0;
    for (const GalleryEntry *entry : GalleryEntries()) {
        const std::unique_ptr<QWidget> control = entry->Create();
        const QString path = QDir(directory).filePath(entry->Name + QStringLiteral(".png"));
        if (!RenderControl(control.get()).save(path)) {
            err << "movra-gallery: cannot write " << path << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int ShowAll()
{
    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Movra controls"));
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int row = 0;
    for (const GalleryEntry *entry : GalleryEntries()) {
        auto *name =
            new QLabel(QStringLiteral("<b>%1</b><br>%2")
                           .arg(entry->Name.toHtmlEscaped(), entry->Description.toHtmlEscaped()));
        grid->addWidget(name, row, 0, Qt::AlignTop);
        // Each control sits in a holder of exactly its own size, as it would on a form.
        std::unique_ptr<QWidget> control = entry->Create();
        auto *holder = new QWidget;
        holder->setFixedSize(control->size());
        control->setParent(holder);
        control.release()->move(0, 0);
        grid->addWidget(holder, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    grid->setRowStretch(row, 1);
    area.setWidget(page);
    area.resize(760, 640);
    area.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("movra-gallery"));
    InstallTranslations(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows Movra's custom controls."));
    parser.addHelpOption();
    const QCommandLineOption save(QStringLiteral("save"),
        QStringLiteral("Write each control to <dir>/NAME.png and exit."), QStringLiteral("dir"));
    parser.addOption(save);
    parser.process(app);
    if (parser.isSet(save)) {
        return SaveAll(parser.value(save));
    }
    return ShowAll();
}
