// The window in another language, as a user of that language starts it: the process runs under
// LC_ALL=<locale> (compiled by localedef, tests/support/testlocale.h) with the catalogues the
// build compiled. Run once per language: tst_translations de_DE.UTF-8 (or fr_FR.UTF-8, or
// C.UTF-8 for the English layout, which the same checks hold for).
#include "app/movrawin.h"
#include "app/translations.h"

#include "controls/feedback.h"
#include "dialogs/darkness.h"
#include "platform/bevel.h"
#include "platform/bitbtn.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/help.h"
#include "platform/helpbook.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "platform/tfont.h"
#include "tests/support/testlocale.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::string g_locale;
// Why the test cannot run here; empty when it can.
std::string g_unavailable;

// The caption as drawn: "&&" shows "&", a lone "&" underlines the next letter and takes no room.
QString Shown(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

// Where a label's text lies within its parent: its width as the font measures it, placed by the
// label's alignment, as many lines high as it has.
QRect TextRect(const TCustomLabel *label)
{
    const QFontMetrics metrics(ToQFont(label->Font()));
    const QStringList lines = Shown(label->Caption()).split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QRect bounds = label->geometry();
    int left = bounds.left();
    if (label->Alignment() == TCustomLabel::taRightJustify)
        left = bounds.right() + 1 - width;
    else if (label->Alignment() == TCustomLabel::taCenter)
        left = bounds.left() + (bounds.width() - width) / 2;
    return QRect(left, bounds.top(), width, int(lines.size()) * metrics.height());
}

// Everything that does not fit among the visible children of parent: a label's text wider than
// the label, or reaching out of the parent, or onto another child; a button's caption and glyph
// wider than the button. Empty when everything fits.
QStringList Clipped(const QWidget *parent)
{
    QStringList faults;
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (!child->isVisibleTo(parent))
            continue;
        const QString name = child->objectName();
        if (const auto *label = qobject_cast<const TCustomLabel *>(child)) {
            if (Shown(label->Caption()).trimmed().isEmpty())
                continue;
            const QRect text = TextRect(label);
            const QString shown = QStringLiteral("%1 \"%2\"").arg(name, Shown(label->Caption()));
            if (text.width() > label->width())
                faults << QStringLiteral("%1 is %2 px wide for a text of %3 px")
                              .arg(shown)
                              .arg(label->width())
                              .arg(text.width());
            if (!parent->rect().contains(text))
                faults << QStringLiteral("%1 reaches out of %2").arg(shown, parent->objectName());
            for (const QWidget *other : children) {
                // A bevel is a frame that labels stand in.
                if (other == child || !other->isVisibleTo(parent)
                    || qobject_cast<const TBevel *>(other))
                    continue;
                // A label may stand on a panel's frame it belongs to: only what the text covers
                // of another control, or of another label's text, counts.
                const auto *otherLabel = qobject_cast<const TCustomLabel *>(other);
                if (otherLabel && Shown(otherLabel->Caption()).trimmed().isEmpty())
                    continue;
                const QRect covered = otherLabel ? TextRect(otherLabel) : other->geometry();
                if (text.intersects(covered))
                    faults << QStringLiteral("%1 runs into %2").arg(shown, other->objectName());
            }
        } else if (const auto *button = qobject_cast<const QPushButton *>(child)) {
            const QFontMetrics metrics(button->font());
            const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            // The frame and the room a style leaves on either side of the caption.
            const int needed = metrics.horizontalAdvance(Shown(button->text())) + glyph + 8;
            if (needed > button->width())
                faults << QStringLiteral("button %1 \"%2\" is %3 px wide for %4 px")
                              .arg(name, Shown(button->text()))
                              .arg(button->width())
                              .arg(needed);
        }
        faults << Clipped(child);
    }
    return faults;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theWindowSpeaksTheLanguage();
    void everyTextOfTheWindowFits_data();
    void everyTextOfTheWindowFits();
    void theDialogsTextsFit();
    void theProgramTellsItsUsageInTheLanguage();
    void theHelpIsInTheLanguage();

private:
    bool German() const { return g_locale.starts_with("de"); }
    bool French() const { return g_locale.starts_with("fr"); }
    std::unique_ptr<TMovraForm1> m_form;
    QTemporaryDir m_tree;
};

void TestTranslations::init()
{
    if (!g_unavailable.empty())
        QSKIP(g_unavailable.c_str());
    SetMessageDlgHook([](const MessageDlgRequest &) { return mrOk; });
    m_form = std::make_unique<TMovraForm1>();
    m_form->SetVolumeQuery([](const std::string &) {
        return std::optional<movra::VolumeGeometry>(movra::VolumeGeometry {4096, 123456789});
    });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto *box = m_form->findChild<TDriveComboBox *>(QStringLiteral("DriveComboBox1"));
    QVERIFY(box);
    box->SetVolumes({{QFile::encodeName(m_tree.path()), m_tree.path()}});
    QDeadlineTimer deadline(10000);
    while (m_form->VolumePending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QVERIFY(!m_form->VolumePending());
}

void TestTranslations::cleanup()
{
    m_form.reset();
    SetMessageDlgHook({});
}

void TestTranslations::theWindowSpeaksTheLanguage()
{
    const auto caption = [this](const char *name) {
        const auto *label = FindComponentAs<TLabel>(m_form.get(), QString::fromLatin1(name));
        return label ? label->Caption() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
    const auto button = [this](const char *name) {
        const auto *found = m_form->findChild<QPushButton *>(QString::fromLatin1(name));
        return found ? found->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
    // The texts of the form, of the code and of the row names alike; and the numbers grouped as
    // the locale groups them (4096 in the cluster size).
    struct Expected
    {
        const char *Title, *Status, *Capacity, *Scan, *Help, *HalfK, *ClusterSize;
    };
    const Expected expected = German() ? Expected {"Movra 2.0 für Windows", "BEREIT",
                                  "Kapazität:", "Laufwerk &scannen", "&Hilfe", "0,5K", "4.096"}
        : French()                     ? Expected {"Movra 2.0 pour Windows", "PRÊT",
              "Capacité\u00a0:", "&Analyser le lecteur", "Ai&de", "0,5K", "4\u202f096"}
                   : Expected {"Movra 2.0 for Windows", "READY", "Capacity:", "&Scan Drive",
                       "&Help", "0.5K", "4,096"};
    QCOMPARE(m_form->windowTitle(), QString::fromUtf8(expected.Title));
    QCOMPARE(caption("Status"), QString::fromUtf8(expected.Status));
    QCOMPARE(caption("Label8"), QString::fromUtf8(expected.Capacity));
    QCOMPARE(button("BitBtn4"), QString::fromUtf8(expected.Scan));
    QCOMPARE(button("BitBtn3"), QString::fromUtf8(expected.Help));
    QCOMPARE(caption("Label5"), QString::fromUtf8(expected.HalfK));
    QCOMPARE(caption("ClusterSizeLabel"), QString::fromUtf8(expected.ClusterSize));
}

void TestTranslations::everyTextOfTheWindowFits_data()
{
    QTest::addColumn<QString>("status");
    // Every text the status label takes, each the longest it is in some language.
    for (const char *status : {"READY", "SCANNING", "DONE", "ABORTED", "SAVED"})
        QTest::newRow(status) << QString::fromLatin1(status);
}

void TestTranslations::everyTextOfTheWindowFits()
{
    QFETCH(QString, status);
    auto *label = FindComponentAs<TLabel>(m_form.get(), QStringLiteral("Status"));
    QVERIFY(label);
    label->setCaption(QCoreApplication::translate("TMovraForm1", status.toUtf8().constData()));
    const QStringList faults = Clipped(m_form.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::theDialogsTextsFit()
{
    TDarkform dialog(m_form.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList faults = Clipped(&dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::theProgramTellsItsUsageInTheLanguage()
{
    // The installed program's own way to its catalogues, from the build tree; the usage error is
    // told before the program connects to a display, Qt's parser's texts among it.
    const auto run = [](const QStringList &arguments) {
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(QStringLiteral(MOVRA_PROGRAM), arguments);
        program.waitForFinished(20000);
        return std::pair {QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
    };
    const bool qtSpeaks = QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath)
        + QStringLiteral("/qtbase_%1.qm").arg(QString::fromStdString(g_locale.substr(0, 2))));
    struct Expected
    {
        const char *Help, *QtHelp, *Jobs, *Unknown;
    };
    const Expected expected = German()
        ? Expected {"Zeigt, wie viel vom Platz eines Datenträgers",
            "Zeigt Hilfe zu den "
            "Kommandozeilenoptionen an.",
            "movra: --jobs braucht eine Zahl von 1 bis 1024\n",
            "movra: Unbekannte Option 'bogus'.\nWeitere Informationen mit 'movra --help'.\n"}
        : French()
        ? Expected {"Montre quelle part de l’espace d’un volume",
            "Afficher les informations de version.",
            "movra: --jobs demande un nombre de 1 à 1024\n",
            "movra: Option inconnue \"bogus\".\nEssayez «\u00a0movra --help\u00a0».\n"}
        : Expected {"Shows how much of a volume's space", "Displays help on commandline options.",
            "movra: --jobs takes a number from 1 to 1024\n",
            "movra: Unknown option 'bogus'.\nTry 'movra --help'.\n"};
    const auto [help, helpErrors] = run({QStringLiteral("--help")});
    QVERIFY2(help.contains(QString::fromUtf8(expected.Help)), qPrintable(help + helpErrors));
    if (qtSpeaks || (!German() && !French()))
        QVERIFY2(help.contains(QString::fromUtf8(expected.QtHelp)), qPrintable(help));
    QCOMPARE(run({QStringLiteral("--jobs"), QStringLiteral("0")}).second,
        QString::fromUtf8(expected.Jobs));
    if (qtSpeaks || (!German() && !French()))
        QCOMPARE(run({QStringLiteral("--bogus")}).second, QString::fromUtf8(expected.Unknown));
}

void TestTranslations::theHelpIsInTheLanguage()
{
    // F1 opens the window's topic of the help in the window's language, every topic there.
    QString error;
    const std::optional<HelpBook> book =
        ReadHelpBook(HelpFilePath(QStringLiteral("MOVRA.HLP")), &error);
    QVERIFY2(book, qPrintable(error));
    const char *title = German() ? "Das Movra-Fenster"
        : French()               ? "La fenêtre de Movra"
                                 : "The Movra window";
    for (int context : {145, 115, 1, 146})
        QVERIFY2(book->Find(context), qPrintable(QString::number(context)));
    QCOMPARE(book->Find(145)->Title, QString::fromUtf8(title));
}

int main(int argc, char *argv[])
{
    // The language comes first and is taken out: the rest is QtTest's.
    g_locale = argc > 1 ? argv[1] : "de_DE.UTF-8";
    if (argc > 1) {
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    if (!g_locale.starts_with("C")) {
        const auto &locales = movra::testing::CompiledLocales();
        if (locales.Error.empty())
            ::setenv("LOCPATH", locales.Directory.c_str(), 1);
        else
            g_unavailable = locales.Error;
    }
    ::setenv("LC_ALL", g_locale.c_str(), 1);
    ::unsetenv("LANGUAGE");
    if (g_unavailable.empty() && !std::setlocale(LC_ALL, ""))
        g_unavailable = "the locale " + g_locale + " cannot be set";
    QApplication application(argc, argv);
    InstallTranslations(
        application, QStringLiteral(MOVRA_WINDOW_CATALOGUES), MOVRA_MESSAGE_CATALOGUES);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
