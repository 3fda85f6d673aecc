/*
 * Builds and shows the tables of a details window: folders, file types and size bands. FolderRows,
 * TypeRows and SizeRows turn a breakdown into lines that carry their tally, their shares of the
 * total and an Order, and SetRows hands them to the model. The model formats them in two ways,
 * grouped and localised in Cell for the screen and plain in ExactCell for Text. Sorting rearranges
 * m_rows itself, so a row number means the line's present place. ShareBarDelegate draws the share
 * columns from the two bar roles of data().
 */
#include "app/detailstable.h"

#include "app/escaped.h"
#include "core/textescape.h"
#include "platform/tcolor.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

double ShareOf(movra::Int128 part, movra::Int128 whole)
{
    // A total of zero, as in a scan that found no slack, gives a share of 0 instead of a division
    // by zero.
    if (whole <= movra::Int128(0))
        return 0;
    // A part of 50 in a whole of 200 gives 25. The product is formed in floating point, so large
    // counts cannot overflow the integer type.
    return static_cast<double>(part.ToLongDouble() * 100 / whole.ToLongDouble());
}

// Shares are percentages of the whole scan, not of the lines in the table, so a table that lists
// part of the folders need not add up to 100.
DetailsRow RowOf(QString name, const movra::SlackTally &tally, const movra::SlackTally &total)
{
    DetailsRow row;
    row.Name = std::move(name);
    row.Tally = tally;
    row.FileShare = ShareOf(tally.Files, total.Files);
    row.SlackShare = ShareOf(tally.Slack, total.Slack);
    return row;
}

// Exact figures for text that other programs read: digits only, a point before decimals.
QString Digits(movra::Int128 value)
{
    return QString::fromStdString(value.ToString());
}

} // namespace

std::vector<DetailsRow> FolderRows(
    const std::vector<movra::FolderEntry> &folders, const movra::SlackTally &total)
{
    std::vector<DetailsRow> rows;
    rows.reserve(folders.size());
    for (const movra::FolderEntry &folder : folders) {
        DetailsRow row = RowOf(Escaped(folder.Path), folder.Tally, total);
        // The path's own bytes are kept beside the escaped name: a path need not be valid text,
        // and sorting by name compares these bytes.
        row.Folder = QByteArray::fromStdString(folder.Path);
        // Taken before the line is added, so the first line gets 0. Sorting falls back on this
        // number for lines that tie.
        row.Order = int(rows.size());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DetailsRow> TypeRows(
    const movra::BreakdownResult &breakdown, const movra::SlackTally &total)
{
    std::vector<DetailsRow> rows;
    // One more than the types, for the line that sums up the others.
    rows.reserve(breakdown.Types.size() + 1);
    for (const movra::TypeEntry &type : breakdown.Types) {
        const QString name = type.Type.empty()
            ? QCoreApplication::translate("DetailsTableModel", "(no extension)")
            : Escaped(type.Type);
        rows.push_back(RowOf(name, type.Tally, total));
        // Taken after the line is added, hence the minus one: the third line gets 2.
        rows.back().Order = int(rows.size()) - 1;
    }
    // Types without a line of their own are summed up in one last line. The singular is a separate
    // string so that it can be translated as a whole.
    if (breakdown.OtherTypeCount > 0) {
        const QString name = breakdown.OtherTypeCount == 1
            ? QCoreApplication::translate("DetailsTableModel", "(1 other type)")
            : QCoreApplication::translate("DetailsTableModel", "(%1 other types)")
                  .arg(breakdown.OtherTypeCount);
        rows.push_back(RowOf(name, breakdown.OtherTypes, total));
        rows.back().Order = int(rows.size()) - 1;
    }
    return rows;
}

std::vector<DetailsRow> SizeRows(
    const movra::BreakdownResult &breakdown, const movra::SlackTally &total)
{
    // Start values that cross: if no band has files, first stays above last, the loop below does
    // not run and the table is empty.
    int first = movra::SizeBandCount;
    int last = -1;
    for (int band = 0; band < movra::SizeBandCount; ++band) {
        // Cuts off empty bands at both ends but keeps those in between: with files in bands 2 and
        // 5 the table shows 2, 3, 4 and 5, so a gap in the sizes can be seen.
        if (breakdown.Bands[size_t(band)].Files > 0) {
            first = std::min(first, band);
            last = band;
        }
    }
    std::vector<DetailsRow> rows;
    for (int band = first; band <= last; ++band) {
        rows.push_back(RowOf(QString::fromStdString(movra::SizeBandLabel(band)),
            breakdown.Bands[size_t(band)], total));
        // The number of the band, not the place in the table. It grows with the size, which is
        // what sorting by the name column goes by.
        rows.back().Order = band;
    }
    return rows;
}

DetailsTableModel::DetailsTableModel(Kind kind, QObject *parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
{
    // The columns depend on the kind: section 4 is the share of files in the table of sizes and
    // the share of slack in the other two. A section number must therefore go through ColumnAt
    // before it is compared with a column.
    m_columns = {NameColumn, FilesColumn, BytesColumn, SlackColumn};
    if (kind == Sizes)
        m_columns.push_back(FileShareColumn);
    m_columns.push_back(SlackShareColumn);
}

void DetailsTableModel::SetRows(
    std::vector<DetailsRow> rows, const movra::NumberSeparators &separators)
{
    // The separators change inside the reset as well, so that views fetch the cells anew in the
    // new format. A reset drops the selection, unlike sort, which carries it along.
    beginResetModel();
    m_rows = std::move(rows);
    m_separators = separators;
    endResetModel();
}

int DetailsTableModel::rowCount(const QModelIndex &parent) const
{
    // Qt asks for the children of a cell in the same way; a table has none, so a valid parent gets
    // 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DetailsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DetailsTableModel::Cell(const DetailsRow &line, Column column) const
{
    // Counts, bytes and slack go through here; the thousands separator is the one SetRows was
    // given.
    const auto grouped = [this](movra::Int128 value) {
        // The mask leaves zero empty; a table shows it.
        return value == movra::Int128(0)
            ? QStringLiteral("0")
            : QString::fromStdString(movra::FormatNumber(value, m_separators.Thousands));
    };
    const auto percent = [this](double share) {
        return QString::fromStdString(movra::FormatPercent(share, 1, m_separators.Decimal))
            + QStringLiteral(" %");
    };
    switch (column) {
    case NameColumn:
        return line.Name;
    case FilesColumn:
        return grouped(line.Tally.Files);
    case BytesColumn:
        return grouped(line.Tally.Bytes);
    case SlackColumn:
        return grouped(line.Tally.Slack);
    case FileShareColumn:
        return percent(line.FileShare);
    case SlackShareColumn:
        return percent(line.SlackShare);
    }
    return {};
}

// Counterpart of Cell for text that leaves the program: no thousands separators, no percent sign,
// and shares with two decimals after a point whatever the language.
QString DetailsTableModel::ExactCell(const DetailsRow &line, Column column) const
{
    switch (column) {
    case NameColumn:
        return line.Name;
    case FilesColumn:
        return Digits(line.Tally.Files);
    case BytesColumn:
        return Digits(line.Tally.Bytes);
    case SlackColumn:
        return Digits(line.Tally.Slack);
    case FileShareColumn:
        return QString::fromStdString(movra::FormatPercent(line.FileShare, 2, "."));
    case SlackShareColumn:
        return QString::fromStdString(movra::FormatPercent(line.SlackShare, 2, "."));
    }
    return {};
}

QVariant DetailsTableModel::data(const QModelIndex &index, int role) const
{
    // A view may still hold an index from before the lines changed, so the row is checked before
    // m_rows is read.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const DetailsRow &line = m_rows[size_t(index.row())];
    const Column column = ColumnAt(index.column());
    const bool files = column == FileShareColumn;
    // True for both share columns. The two bar roles return nothing elsewhere, and that tells the
    // delegate to draw a plain cell.
    const bool share = files || column == SlackShareColumn;
    switch (role) {
    case Qt::DisplayRole:
        return Cell(line, column);
    case Qt::ToolTipRole:
        // The name may be cut off in a narrow column; the tooltip gives it in full.
        return column == NameColumn ? line.Name : QVariant();
    case Qt::TextAlignmentRole:
        return column == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                    : int(Qt::AlignRight | Qt::AlignVCenter);
    // A fraction for the delegate: a share of 12.5 gives 0.125.
    case BarRole: {
        if (!share)
            return {};
        // The bar is the share itself, of the whole scan, as the main window's gauges show a
        // percentage: a line of 0.1 % draws a sliver, not a full bar.
        return (files ? line.FileShare : line.SlackShare) / 100.0;
    }
    case BarColorRole:
        if (!share)
            return {};
        return ToQColor(files ? clBlue : clRed);
    default:
        return {};
    }
}

QVariant DetailsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections out of range go to the base class, since ColumnAt needs a valid
    // section.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column column = ColumnAt(section);
    if (role == Qt::TextAlignmentRole)
        return column == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                    : int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Translated at the time of the call, so HeaderSource can also serve the CSV header, which
    // stays untranslated.
    return tr(HeaderSource(column));
}

// Returns the source text, marked for the translation tools but not translated.
const char *DetailsTableModel::HeaderSource(Column column) const
{
    switch (column) {
    case NameColumn:
        return m_kind == Folders ? QT_TR_NOOP("Folder")
            : m_kind == Types    ? QT_TR_NOOP("Type")
                                 : QT_TR_NOOP("File size");
    case FilesColumn:
        return QT_TR_NOOP("Files");
    case BytesColumn:
        return QT_TR_NOOP("Bytes");
    case SlackColumn:
        return QT_TR_NOOP("Slack");
    case FileShareColumn:
        return QT_TR_NOOP("% of files");
    case SlackShareColumn:
        return QT_TR_NOOP("% of slack");
    }
    return "";
}

void DetailsTableModel::sort(int section, Qt::SortOrder order)
{
    if (section < 0 || section >= int(m_columns.size()))
        return;
    const Column column = ColumnAt(section);
    // Lines that tie keep the order the table was made in, whichever the direction.
    const auto compare = [this, column](const DetailsRow &a, const DetailsRow &b) -> int {
        // Three-way comparison built on < alone: -1 for 3 and 5, 1 for 5 and 3, 0 for equals.
        const auto sign = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
        switch (column) {
        case NameColumn:
            // Size bands go by their number because their labels would not sort by size as text.
            // Folders go by the bytes of the path; types, whose Folder is empty, by the bytes of
            // the name.
            return m_kind == Sizes ? sign(a.Order, b.Order)
                                   : sign(a.Folder.isEmpty() ? a.Name.toUtf8() : a.Folder,
                                       b.Folder.isEmpty() ? b.Name.toUtf8() : b.Folder);
        case FilesColumn:
        // A share is the tally divided by a total common to the lines, so the counts give the same
        // order, free of rounding.
        case FileShareColumn:
            return sign(a.Tally.Files, b.Tally.Files);
        case BytesColumn:
            return sign(a.Tally.Bytes, b.Tally.Bytes);
        case SlackColumn:
        case SlackShareColumn:
            return sign(a.Tally.Slack, b.Tally.Slack);
        }
        return 0;
    };
    // Must be sent before the lines move, so that views and selections can store their places as
    // persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Row numbers are sorted, not the lines, so that it is known afterwards where each line came
    // from.
    std::vector<int> sortedRows(m_rows.size());
    std::iota(sortedRows.begin(), sortedRows.end(), 0);
    std::stable_sort(sortedRows.begin(), sortedRows.end(), [&](int a, int b) {
        const int c = compare(m_rows[size_t(a)], m_rows[size_t(b)]);
        // The direction turns the comparison round and not the finished list; reversing the list
        // would turn ties round too.
        if (c != 0)
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        return m_rows[size_t(a)].Order < m_rows[size_t(b)].Order;
    });
    std::vector<DetailsRow> sorted;
    sorted.reserve(m_rows.size());
    // The inverse of sortedRows: from 2, 0, 1 it makes 1, 2, 0, as old row 0 is now in place 1,
    // old row 1 in place 2 and old row 2 in place 0.
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < sortedRows.size(); ++i) {
        // Moving is fine because sortedRows names each old row exactly once.
        sorted.push_back(std::move(m_rows[size_t(sortedRows[i])]));
        newRowOf[size_t(sortedRows[i])] = int(i);
    }
    m_rows = std::move(sorted);
    // The selection and the current line move with their lines.
    const QModelIndexList before = persistentIndexList();
    // Must match the old list entry for entry, since changePersistentIndexList pairs the two by
    // position. The loop variable hides the method index(), hence this->.
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Rows are numbers in the present sort order and are written in the order given. A comma as
// separator makes CSV with its quoting; with another separator the fields go out as they are and
// the header is the translated one.
QString DetailsTableModel::Text(const std::vector<int> &rows, QChar separator) const
{
    const bool csv = separator == QLatin1Char(',');
    // As the scanner writes CSV: a name that a spreadsheet would run as a formula gets a '.
    const auto field = [csv](const QString &text, bool name = false) {
        if (!csv)
            return text;
        const std::string utf8 = text.toStdString();
        return QString::fromStdString(name ? movra::CsvNameField(utf8) : movra::CsvField(utf8));
    };
    QString text;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            text.append(separator);
        // A CSV file is data for other programs: its header is the same in every language.
        text.append(csv ? field(QString::fromLatin1(HeaderSource(m_columns[i])))
                        : headerData(int(i), Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // Written after the last line as well; without rows the text is the header alone.
    text.append(QLatin1Char('\n'));
    for (int row : rows) {
        // Numbers that no longer fit the table are skipped, which leaves no blank line.
        if (row < 0 || row >= int(m_rows.size()))
            continue;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (i)
                text.append(separator);
            // Just the name column can hold text from the disk, so it alone gets the treatment
            // against formulas.
            text.append(
                field(ExactCell(m_rows[size_t(row)], m_columns[i]), m_columns[i] == NameColumn));
        }
        text.append(QLatin1Char('\n'));
    }
    return text;
}

void ShareBarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant bar = index.data(DetailsTableModel::BarRole);
    // Cells outside the share columns carry no bar value and are drawn as usual.
    if (!bar.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // The base class would print the text at its own place, so it is taken out and drawn below.
    // For the same reason the base class gets an empty index: with the real one it would fetch the
    // text from the model again.
    item.text.clear();
    // The background, the selection and the focus as for any cell; the bar and figure on top.
    QStyledItemDelegate::paint(painter, item, QModelIndex());
    // The view goes on to paint other cells with this painter, so pen and font must be put back at
    // the end.
    painter->save();
    const QRect area = option.rect.adjusted(3, 3, -3, -3);
    // Room for the widest figure is set aside in every share cell, so that bars in one column have
    // the same scale and can be compared.
    const int textWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("100.0 %")) + 6;
    // In a column too narrow for both, the figure keeps its room and the bar disappears.
    const int barSpace = std::max(area.width() - textWidth, 0);
    // Adding 0.5 rounds to the nearest pixel: a share of 0.125 in a space of 100 gives 13. The
    // clamp holds the bar inside its space if a share falls outside 0 to 1.
    const int barWidth = int(barSpace * std::clamp(bar.toDouble(), 0.0, 1.0) + 0.5);
    if (barWidth > 0) {
        const QRect barRect(area.left(), area.top(), barWidth, area.height());
        painter->fillRect(barRect, index.data(DetailsTableModel::BarColorRole).value<QColor>());
    }
    // On a selected line the highlight colour lies beneath the figure, so the text takes the
    // colour meant for it.
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // The figure sits to the right of the bar's space, over the full height of the cell, and ends
    // at the same right edge in each line.
    painter->drawText(
        QRect(area.left() + barSpace, option.rect.top(), textWidth, option.rect.height()),
        Qt::AlignRight | Qt::AlignVCenter, text);
    painter->restore();
}

QSize ShareBarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The text alone would ask for a column with hardly any room for a bar; 160 pixels is the
    // least for cells that have one.
    if (index.data(DetailsTableModel::BarRole).isValid())
        size.setWidth(std::max(size.width(), 160));
    return size;
}
