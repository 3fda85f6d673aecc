/*
 * Gives Qt's accessibility layer an interface for controls that paint themselves.
 * InstallAccessibility registers Factory, which Qt then calls when it wants the interface of an
 * object. Factory picks a role from the widget's class and, for widgets of the main window, from
 * the object name; the role in turn decides whether text() answers from the caption, the hint or
 * the row's figures. RowAccessibleText puts a row's sentence together from three controls: the
 * size label, the gauge and the marker, which are tied together by the row number alone.
 */
#include "app/accessibility.h"

#include "app/movrawin.h"
#include "controls/feedback.h"
#include "controls/marque.h"
#include "platform/bevel.h"
#include "platform/control.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/panel.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The context must stay the same as the one in the QT_TRANSLATE_NOOP marks at the calls: the
// translation tools collect the strings there, since they cannot see a literal behind the variable
// here.
QString Translated(const char *text)
{
    return QCoreApplication::translate("Accessibility", text);
}

// A caption as read aloud: without the ampersand of a mnemonic and the padding of the meters'
// fixed-width captions.
QString Spoken(const QString &caption)
{
    QString text = caption;
    // The character after the ampersand is kept, so "&Drive" gives "Drive" and a doubled "A && B"
    // gives "A & B".
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text.simplified();
}

// The row, 0 to 6, of a row gauge of the main window ("Gauge2" to "Gauge8"), else -1.
int RowOfGauge(const QWidget *widget)
{
    // qobject_cast tells the row gauges from other meters by class, so a widget that merely has a
    // matching name does not count.
    if (!widget || !qobject_cast<const TNeatoMeter *>(widget))
        return -1;
    // window() climbs to the top-level widget, so a gauge of the same name in another window is
    // not taken for a row.
    const QWidget *window = widget->window();
    if (!qobject_cast<const TMovraForm1 *>(window))
        return -1;
    static const QRegularExpression name(QStringLiteral("^Gauge([2-8])$"));
    const QRegularExpressionMatch match = name.match(widget->objectName());
    // "Gauge2" gives 2 - 2 = 0 and "Gauge8" gives 6. The anchors of the pattern turn away names
    // such as "Gauge9" or "Gauge22".
    return match.hasMatch() ? match.captured(1).toInt() - 2 : -1;
}

// The size labels of the rows, by row: Label5, Label6, Label7, Label9, Label10, Label11, Label12.
constexpr std::array<const char *, movra::RowCount> SizeLabelNames {
    "Label5", "Label6", "Label7", "Label9", "Label10", "Label11", "Label12"};

// A custom control: named by its caption (or the name set on the widget), described by its
// short hint.
class AccessibleControl : public QAccessibleWidget
{
public:
    AccessibleControl(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    { }

    QString text(QAccessible::Text t) const override
    {
        // The cast is unchecked: a class that Factory gives this interface must derive from
        // TGraphicControl.
        const auto *control = static_cast<const TGraphicControl *>(widget());
        switch (t) {
        case QAccessible::Name:
            // A name set on the widget goes before both caption and hint.
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            // A graphic has no caption that makes sense when read, so its short hint becomes the
            // name; the description below then stays empty, or the hint would be read twice.
            if (role() == QAccessible::Graphic)
                return Spoken(TGraphicControl::ShortHint(control->Hint()));
            return Spoken(control->Caption());
        case QAccessible::Description:
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            return role() == QAccessible::Graphic
                ? QString()
                : TGraphicControl::ShortHint(control->Hint()).trimmed();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// A meter: a progress bar whose value is Completed out of Total; on the main window's results
// panel, a row of the list.
class AccessibleMeter : public AccessibleControl, public QAccessibleValueInterface
{
public:
    AccessibleMeter(QWidget *widget, QAccessible::Role role)
        : AccessibleControl(widget, role)
    { }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The value interface is the second base class and lies at another address than the object
        // itself. The cast adjusts the pointer before it turns into void *, which the caller could
        // no longer do.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return AccessibleControl::interface_cast(t);
    }

    // A row reads its figures; another meter its name and caption ("Total disk usage:
    // 357,201,554").
    QString text(QAccessible::Text t) const override
    {
        // Tested before the widget's own name, so that a name set on a row gauge cannot take the
        // place of its figures.
        if (t == QAccessible::Name && role() == QAccessible::ListItem)
            return RowAccessibleText(widget());
        // A meter without a name of its own falls through to the base class, which reads the
        // caption alone.
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty()) {
            const QString caption = Spoken(Meter()->Caption());
            return caption.isEmpty() ? widget()->accessibleName()
                                     : Translated(QT_TRANSLATE_NOOP("Accessibility", "%1: %2"))
                                           .arg(widget()->accessibleName(), caption);
        }
        return AccessibleControl::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleControl::state();
        // A screen reader expects one item of a list to be the selected one; here it is the row
        // whose gauge has the keyboard focus.
        if (role() == QAccessible::ListItem) {
            state.selectable = true;
            state.selected = widget()->hasFocus();
        }
        return state;
    }

    QVariant currentValue() const override { return Meter()->Completed(); }
    // A meter shows a result and takes no input, so a request to set its value is ignored.
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return Meter()->Total(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The unchecked cast holds because Factory makes this class just for widgets that passed its
    // test for TMeterBase.
    const TMeterBase *Meter() const { return static_cast<const TMeterBase *>(widget()); }
};

// The class name Qt passes is ignored and the object's own type decides. The order of the tests
// matters: TGraphicControl comes after the classes with a role of their own, because further up it
// would claim those derived from it as static text. Qt keeps and deletes the interface returned.
QAccessibleInterface *Factory(const QString &, QObject *object)
{
    QWidget *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // The main window itself must be caught here, before the tests for the controls on it.
    if (qobject_cast<TMovraForm1 *>(widget) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    const bool onMainWindow = qobject_cast<TMovraForm1 *>(widget->window()) != nullptr;
    if (qobject_cast<TMeterBase *>(widget)) {
        // The role is fixed when the interface is made, so the gauge's object name and its place
        // in the main window must be set before Qt first asks for it.
        return new AccessibleMeter(
            widget, RowOfGauge(widget) >= 0 ? QAccessible::ListItem : QAccessible::ProgressBar);
    }
    if (qobject_cast<TBevel *>(widget))
        return new AccessibleControl(widget, QAccessible::Separator);
    if (qobject_cast<TImage *>(widget))
        return new AccessibleControl(widget, QAccessible::Graphic);
    if (qobject_cast<QCMarque *>(widget))
        return new AccessibleControl(widget, QAccessible::Animation);
    if (qobject_cast<TCustomLabel *>(widget)) {
        const QString name = widget->objectName();
        if (onMainWindow && name == QLatin1String("Status"))
            return new AccessibleControl(widget, QAccessible::StatusBar);
        // The row markers and the legend's marker are a symbol font's letters: read as what
        // they mean.
        if (onMainWindow
            && (name.startsWith(QLatin1String("MsgK"), Qt::CaseInsensitive)
                || name == QLatin1String("Label17")))
            return new AccessibleControl(widget, QAccessible::Graphic);
        return new AccessibleControl(widget, QAccessible::StaticText);
    }
    if (qobject_cast<TGraphicControl *>(widget))
        return new AccessibleControl(widget, QAccessible::StaticText);
    if (qobject_cast<TPanel *>(widget)) {
        // The list whose items are the row gauges; other panels merely group what is on them.
        if (onMainWindow && widget->objectName() == QLatin1String("Panel1"))
            return new QAccessibleWidget(widget, QAccessible::List);
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    // Null tells Qt to go on looking, so that ordinary widgets keep Qt's own interfaces.
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}

QString RowAccessibleText(const QWidget *gauge)
{
    const int row = RowOfGauge(gauge);
    if (row < 0)
        return QString();
    const QWidget *window = gauge->window();
    // Found by name at the time of the call, so the text follows a caption that has changed since.
    // Without such a label the size is left empty.
    const auto *sizeLabel =
        window->findChild<const TGraphicControl *>(QLatin1String(SizeLabelNames[size_t(row)]));
    const QString size = sizeLabel ? Spoken(sizeLabel->Caption()) : QString();
    // The caption is the slack, padded, and the percentage in parentheses: "   144    ( 0.2 %)".
    const QString caption = static_cast<const TGraphicControl *>(gauge)->Caption();
    // The lazy groups leave the padding out: "   144    ( 0.2 %)" gives "144" and "0.2".
    static const QRegularExpression figures(
        QStringLiteral("^\\s*([^(]*?)\\s*\\(\\s*([^)%]*?)\\s*%\\s*\\)\\s*$"));
    const QRegularExpressionMatch match = figures.match(caption);
    QString text;
    if (match.hasMatch()) {
        // A slack of zero leaves nothing before the parenthesis, as in "( 0.0 %)"; it is read as 0
        // instead of a gap.
        const QString bytes = match.captured(1).isEmpty() ? QStringLiteral("0") : match.captured(1);
        // One arg call with three values fills the places in a single pass, so nothing inside a
        // value is taken for a place marker.
        text = Translated(QT_TRANSLATE_NOOP("Accessibility", "%1: %2 bytes, %3 %"))
                   .arg(size, bytes, match.captured(2));
    } else if (caption.trimmed().isEmpty()) {
        text = Translated(QT_TRANSLATE_NOOP("Accessibility", "%1: no figures yet")).arg(size);
    } else {
        // A caption of some other form is read as it stands, not dropped.
        text = Translated(QT_TRANSLATE_NOOP("Accessibility", "%1: %2")).arg(size, Spoken(caption));
    }
    // The red marker beside the row says that it is the volume's own.
    const QString markerName = QStringLiteral("MsgK")
        + QString::fromLatin1(
            RowSuffixes[size_t(row)].data(), qsizetype(RowSuffixes[size_t(row)].size()));
    // Walks the children itself because findChild compares names exactly, while the markers are
    // matched without regard to case.
    for (const auto *marker : window->findChildren<const TGraphicControl *>()) {
        // isVisibleTo asks whether the marker would show if the window did, so the answer also
        // holds while the window is hidden.
        if (marker->objectName().compare(markerName, Qt::CaseInsensitive) == 0
            && marker->isVisibleTo(window)) {
            text += Translated(QT_TRANSLATE_NOOP("Accessibility", ", %1"))
                        .arg(TGraphicControl::ShortHint(marker->Hint()).trimmed());
            break;
        }
    }
    return text;
}
