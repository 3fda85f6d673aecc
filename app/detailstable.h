#pragma once

#include "core/breakdown.h"
#include "core/numberformat.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <vector>

// One line of a details table: a folder, a file type or a size band with its files, bytes and
// slack, and its shares of all the files and all the slack of the scan at the table's cluster
// size.
struct DetailsRow
{
    // As shown: an escaped path, a type, a size band.
    QString Name;
    // The folder's path as the bytes of the file system; empty where the line is no folder.
    QByteArray Folder;
    // The line's place in the order the table was made in; the name column of the size bands
    // sorts by it.
    int Order = 0;
    movra::SlackTally Tally;
    // Percentages of the scan's files and slack: 0 when the scan counted none.
    double FileShare = 0;
    double SlackShare = 0;
};

// The lines of the three tables, from the breakdown at one cluster size. total is what the scan
// counted in all, which the shares are taken of.
std::vector<DetailsRow> FolderRows(
    const std::vector<movra::FolderEntry> &folders, const movra::SlackTally &total);
// Every type the breakdown ranked, followed, when it left some out, by one line for the rest.
std::vector<DetailsRow> TypeRows(
    const movra::BreakdownResult &breakdown, const movra::SlackTally &total);
// The bands from the smallest that holds a file to the largest; none for a scan without files.
std::vector<DetailsRow> SizeRows(
    const movra::BreakdownResult &breakdown, const movra::SlackTally &total);

// A details table: a name column, files, bytes and slack, then the shares; which shares it shows
// and what its name column is called depends on its kind. Sorting by a column is exact (byte
// sums are 128-bit) and stable: lines that tie keep their order.
class DetailsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Kind { Folders, Types, Sizes };
    enum Column {
        NameColumn,
        FilesColumn,
        BytesColumn,
        SlackColumn,
        FileShareColumn,
        SlackShareColumn
    };
    // The share of the column's largest value that the line's bar fills, 0 to 1, under this role
    // of the share columns.
    static constexpr int BarRole = Qt::UserRole + 1;
    // The bar's colour under this role of the share columns: red for slack, blue for files, as
    // on the main window's bars.
    static constexpr int BarColorRole = Qt::UserRole + 2;

    explicit DetailsTableModel(Kind kind, QObject *parent = nullptr);

    void SetRows(std::vector<DetailsRow> rows, const movra::NumberSeparators &separators);
    Kind TableKind() const { return m_kind; }
    // The line shown at row; rows follow the current sort.
    const DetailsRow &Line(int row) const { return m_rows[size_t(row)]; }
    Column ColumnAt(int section) const { return m_columns[size_t(section)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The heading and the given lines as text with exact figures: fields apart by separator, a
    // line feed after each line. With a comma, fields that need it are quoted as CSV quotes
    // them, and a name that begins with =, +, -, @, a tab or a carriage return gets a ' before
    // it, so that a spreadsheet shows it as text rather than running it as a formula.
    QString Text(const std::vector<int> &rows, QChar separator) const;

private:
    QString Cell(const DetailsRow &line, Column column) const;
    QString ExactCell(const DetailsRow &line, Column column) const;
    // A column's heading in English, the key of its translation.
    const char *HeaderSource(Column column) const;

    Kind m_kind;
    std::vector<Column> m_columns;
    std::vector<DetailsRow> m_rows;
    movra::NumberSeparators m_separators;
};

// Draws a share column: a bar as long as the line's share of the column's largest, in the
// colour of what it counts, and the percentage to the right of it.
class ShareBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
