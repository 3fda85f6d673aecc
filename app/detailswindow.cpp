/*
 * Builds and runs the window that breaks down one row's slack by folder, file type and file size.
 * The constructor lays out the widgets and ends in Fill, which turns the breakdown at m_row into
 * lines for the three models, sorts them again and rewrites the summary and the notes. SetDetails
 * swaps in another scan and goes the same way, while MarkOutOfDate touches only the caption and
 * the notice. Models, views and the first three tabs share one index order, by which copying and
 * saving find the table on show. The scan's details are shared and read-only here.
 */
#include "app/detailswindow.h"

#include "app/filemanager.h"

#include "app/fitson.h"
#include "app/ondisk.h"
#include "platform/bitbtn.h"
#include "platform/control.h"
#include "platform/help.h"
#include "platform/messagedlg.h"
#include "platform/tcolor.h"
#include "platform/tfont.h"
#include "scan/tables.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The main window's font, which the details read in too.
const TFont FormFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold};

// Sums the size bands, not the folders or types: the folder lists are cut at a limit, and subtree
// figures count a file once for each listed folder above it.
movra::SlackTally TotalOf(const movra::BreakdownResult &breakdown)
{
    movra::SlackTally total;
    for (const movra::SlackTally &band : breakdown.Bands)
        total.Add(band);
    return total;
}

} // namespace

movra::BreakdownSettings DetailsBreakdownSettings()
{
    // EveryRowTables takes a single limit for both tables, so the two constants have to agree;
    // changing just one stops the build here.
    static_assert(DetailsFolderLimit == DetailsTypeLimit, "a saved scan's tables are one depth");
    return movra::EveryRowTables(DetailsFolderLimit);
}

// details must not be null, and row must be a valid index into its Rows, as both are used
// unchecked. The order of the body matters: the font comes before the tables that measure it, the
// models before their views, and Fill last.
TDetailsForm::TDetailsForm(
    std::shared_ptr<const ScanDetails> details, int row, const QString &sizeName, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_details(std::move(details))
    , m_row(row)
    , m_sizeName(sizeName)
    , m_separators(movra::LocaleSeparators())
{
    // Closing destroys the window and drops its hold on the scan's details, so a plain pointer to
    // it kept elsewhere is stale after that.
    setAttribute(Qt::WA_DeleteOnClose);
    SetFormFont(this, FormFont);
    SetFormColor(this, clBtnFace);
    setFont(ToQFont(FormFont));
    setPalette(ClassicPalette());
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Notice"));
    m_notice->setWordWrap(true);
    QPalette noticePalette = m_notice->palette();
    noticePalette.setColor(QPalette::WindowText, ToQColor(clRed));
    m_notice->setPalette(noticePalette);
    // Stays hidden until UpdateCaption finds something to say.
    m_notice->hide();
    layout->addWidget(m_notice);

    // The order has to be that of DetailsTableModel::Kind and of the first three tabs, since View,
    // Model and CurrentModel use the kind or the tab number as the index.
    m_models = {new DetailsTableModel(DetailsTableModel::Folders, this),
        new DetailsTableModel(DetailsTableModel::Types, this),
        new DetailsTableModel(DetailsTableModel::Sizes, this)};
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    // The folders tab holds a page with the switches above the table, so FoldersPage sets
    // m_views[0] itself; the other two tabs are the bare tables.
    m_tabs->addTab(FoldersPage(), tr("&Folders"));
    m_views[1] = MakeTable(m_models[1]);
    m_tabs->addTab(m_views[1], tr("&Types"));
    m_views[2] = MakeTable(m_models[2]);
    m_tabs->addTab(m_views[2], tr("Si&zes"));
    m_fitsOn = new FitsOnPage(m_details, this);
    m_fitsOn->setObjectName(QStringLiteral("FitsOn"));
    // Comes after the three tables, at index 3, which CurrentModel takes for a tab without a
    // model.
    m_tabs->addTab(m_fitsOn, tr("Fits &on"));
    layout->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save = new TBitBtn(this);
    save->setObjectName(QStringLiteral("SaveButton"));
    save->setCaption(tr("&Save as CSV..."));
    save->setHint(tr("Write the table on show to a file"));
    save->setMinimumSize(120, 29);
    connect(save, &QPushButton::clicked, this, &TDetailsForm::SaveCsvClicked);
    // "Fits on" is no table: there is nothing to save while it is on show.
    connect(m_tabs, &QTabWidget::currentChanged, save,
        [this, save] { save->setEnabled(CurrentModel() != nullptr); });
    buttons->addWidget(save);
    auto *help = new TBitBtn(this);
    help->setObjectName(QStringLiteral("HelpButton"));
    help->setKind(TBitBtn::bkHelp);
    help->setMinimumSize(89, 29);
    connect(help, &QPushButton::clicked, this, [] { HelpContext(HelpContextNumber); });
    buttons->addWidget(help);
    auto *close = new TBitBtn(this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setCaption(tr("&Close"));
    close->setCancelButton(true);
    close->setMinimumSize(89, 29);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // A shortcut of the window works whichever child has the focus, a table included.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, [] { HelpContext(HelpContextNumber); });

    resize(760, 520);
    // Needs the labels, tabs, models and views made above, as it writes to them without a check.
    Fill();
}

// Nothing is freed by hand: the widgets and models are children of the window, and the shared
// pointer lets go of the details.
TDetailsForm::~TDetailsForm() = default;

// Needs m_models[0], and leaves behind m_views[0] and the two switches that SetFoldersBySubtree
// keeps in step.
QWidget *TDetailsForm::FoldersPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *switches = new QHBoxLayout;
    m_byOwnFiles = new QRadioButton(tr("&By their own files"), page);
    m_byOwnFiles->setObjectName(QStringLiteral("ByOwnFiles"));
    // Matches the initial false of m_bySubtree; the two must start out the same.
    m_byOwnFiles->setChecked(true);
    m_bySubtreeButton = new QRadioButton(tr("By their &whole subtree"), page);
    m_bySubtreeButton->setObjectName(QStringLiteral("BySubtree"));
    switches->addWidget(m_byOwnFiles);
    switches->addWidget(m_bySubtreeButton);
    switches->addStretch(1);
    layout->addLayout(switches);
    // One connection serves both switches: they share a parent and so exclude each other, and
    // choosing the first unchecks this one, which sends false.
    connect(m_bySubtreeButton, &QRadioButton::toggled, this, &TDetailsForm::SetFoldersBySubtree);
    m_views[0] = MakeTable(m_models[0]);
    m_views[0]->setToolTip(tr("Double-click or Enter opens the folder"));
    // Only the mouse comes this way; Enter reaches OpenFolder through eventFilter.
    connect(m_views[0], &QAbstractItemView::doubleClicked, this, &TDetailsForm::OpenFolder);
    layout->addWidget(m_views[0], 1);
    return page;
}

// Sets up a view for any of the three models, taking the columns from the model, so that a kind
// with other shares needs no change here.
QTableView *TDetailsForm::MakeTable(DetailsTableModel *model)
{
    auto *view = new QTableView(this);
    view->setObjectName(model->TableKind() == DetailsTableModel::Folders
            ? QStringLiteral("FolderTable")
            : model->TableKind() == DetailsTableModel::Types ? QStringLiteral("TypeTable")
                                                             : QStringLiteral("SizeTable"));
    // The header has no sections before it has a model, so the widths below can only be set after
    // this.
    view->setModel(model);
    view->setItemDelegate(new ShareBarDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    // Cutting the middle keeps both the start of a long path and its last folder in sight.
    view->setTextElideMode(Qt::ElideMiddle);
    view->setShowGrid(false);
    view->setAlternatingRowColors(false);
    view->verticalHeader()->hide();
    const QFontMetrics metrics(font());
    view->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = view->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    // Room for 13 digits with their separators and 12 pixels of margin, measured in the window's
    // font.
    const int digits = metrics.horizontalAdvance(QStringLiteral("9,999,999,999,999")) + 12;
    for (int section = 0; section < model->columnCount(); ++section) {
        switch (model->ColumnAt(section)) {
        case DetailsTableModel::NameColumn:
            // The name takes whatever width the fixed-size figures leave over; the other columns
            // can still be dragged.
            header->setSectionResizeMode(section, QHeaderView::Stretch);
            break;
        case DetailsTableModel::FilesColumn:
            header->resizeSection(
                section, metrics.horizontalAdvance(QStringLiteral("99,999,999")) + 12);
            break;
        case DetailsTableModel::BytesColumn:
        case DetailsTableModel::SlackColumn:
            header->resizeSection(section, digits);
            break;
        case DetailsTableModel::FileShareColumn:
        case DetailsTableModel::SlackShareColumn:
            header->resizeSection(section, 150);
            break;
        }
    }
    // The size bands read in their own order; the others by slack, most first.
    const bool sizes = model->TableKind() == DetailsTableModel::Sizes;
    // Has to precede setSortingEnabled, which sorts at once by the section and order the indicator
    // then shows.
    header->setSortIndicator(
        sizes ? 0 : model->columnCount() - 1, sizes ? Qt::AscendingOrder : Qt::DescendingOrder);
    view->setSortingEnabled(true);
    // Lets eventFilter see the table's keys before the table does.
    view->installEventFilter(this);
    return view;
}

QTableView *TDetailsForm::View(DetailsTableModel::Kind kind) const
{
    return m_views[size_t(kind)];
}

DetailsTableModel *TDetailsForm::Model(DetailsTableModel::Kind kind) const
{
    return m_models[size_t(kind)];
}

// Tabs 0 to 2 have a model. Index 3 (Fits on), 4 (On disk, when shown) and -1 (no tab) give
// nullptr, so callers must check.
DetailsTableModel *TDetailsForm::CurrentModel() const
{
    const int tab = m_tabs->currentIndex();
    return tab >= 0 && tab < int(m_models.size()) ? m_models[size_t(tab)] : nullptr;
}

// Keeps the tab, the sort columns and the folder switch as the user left them. The flag is cleared
// before Fill, because Fill ends by writing the caption from it.
void TDetailsForm::SetDetails(std::shared_ptr<const ScanDetails> details)
{
    m_details = std::move(details);
    m_outOfDate = false;
    Fill();
    // Fill does not reach this page: it got its first details in its constructor and needs later
    // ones handed over.
    m_fitsOn->SetDetails(m_details);
}

void TDetailsForm::MarkOutOfDate()
{
    if (m_outOfDate)
        return;
    m_outOfDate = true;
    UpdateCaption();
}

// Called by the switch as well as from code; the early return makes a repeat of the present state
// cost nothing.
void TDetailsForm::SetFoldersBySubtree(bool bySubtree)
{
    if (m_bySubtree == bySubtree)
        return;
    m_bySubtree = bySubtree;
    {
        // Without the blockers, setting the switches from code would send toggled back into this
        // method.
        const QSignalBlocker own(m_byOwnFiles);
        const QSignalBlocker subtree(m_bySubtreeButton);
        // Qt refuses to uncheck the checked one of an exclusive pair, so when turning to subtrees
        // this call does nothing and the next one flips both.
        m_byOwnFiles->setChecked(!bySubtree);
        m_bySubtreeButton->setChecked(bySubtree);
    }
    FillFolders();
}

void TDetailsForm::Fill()
{
    const movra::BreakdownResult &breakdown = m_details->Rows[size_t(m_row)];
    const movra::SlackTally total = TotalOf(breakdown);
    FillFolders();
    m_models[1]->SetRows(TypeRows(breakdown, total), m_separators);
    m_models[2]->SetRows(SizeRows(breakdown, total), m_separators);
    // Starts at 1 because FillFolders has already sorted table 0. New rows arrive in the order
    // they were made in and the view does not sort them by itself, so the order the header shows
    // is applied again.
    for (size_t i = 1; i < m_views.size(); ++i) {
        const QHeaderView *header = m_views[i]->horizontalHeader();
        m_models[i]->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    }
    m_summary->setText(Summary());
    FillOnDisk();
    UpdateCaption();
}

// Brings the tab in line with the present scan, which may differ from the last one in having disk
// figures to show.
void TDetailsForm::FillOnDisk()
{
    // -1 both when the label was never made and when its tab has been taken out.
    const int at = m_onDisk ? m_tabs->indexOf(m_onDisk) : -1;
    if (!ShowsOnDisk(*m_details, m_row)) {
        // removeTab does not delete the page, so m_onDisk stays valid and is put back by a later
        // scan that needs it.
        if (at >= 0)
            m_tabs->removeTab(at);
        return;
    }
    if (!m_onDisk) {
        m_onDisk = new QLabel(this);
        m_onDisk->setObjectName(QStringLiteral("OnDisk"));
        m_onDisk->setWordWrap(true);
        m_onDisk->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_onDisk->setMargin(8);
        m_onDisk->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Appended at the end, so the indices of the three tables do not move.
    if (at < 0)
        m_tabs->addTab(m_onDisk, tr("On &disk"));
    m_onDisk->setText(OnDiskText(*m_details, m_separators));
}

// Separate from Fill so that the switch refills only this table. Both rankings take their shares
// of the same total; by subtree these can add up to more than 100 %, as a file in /usr/lib counts
// for /usr too.
void TDetailsForm::FillFolders()
{
    const movra::BreakdownResult &breakdown = m_details->Rows[size_t(m_row)];
    m_models[0]->SetRows(
        FolderRows(m_bySubtree ? breakdown.SubtreeFolders : breakdown.Folders, TotalOf(breakdown)),
        m_separators);
    const QHeaderView *header = m_views[0]->horizontalHeader();
    m_models[0]->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

QString TDetailsForm::Summary() const
{
    const movra::SlackTally total = TotalOf(m_details->Rows[size_t(m_row)]);
    // Zero is written out here and never goes through FormatNumber.
    const auto grouped = [this](movra::Int128 value) {
        return value == movra::Int128(0)
            ? QStringLiteral("0")
            : QString::fromStdString(movra::FormatNumber(value, m_separators.Thousands));
    };
    const movra::Int128 allocated = total.Bytes + total.Slack;
    QString text =
        tr("%1 files of %2 bytes leave %3 bytes of slack at %4 clusters")
            .arg(grouped(total.Files), grouped(total.Bytes), grouped(total.Slack), m_sizeName);
    // With no space taken there is nothing to divide by, and the percentage is left out. Otherwise
    // 300 bytes with 100 of slack take 400, which gives 100 * 100 / 400 = 25.
    if (allocated > movra::Int128(0)) {
        const double percent =
            static_cast<double>(total.Slack.ToLongDouble() * 100 / allocated.ToLongDouble());
        text += tr(" (%1 % of the space they take)")
                    .arg(QString::fromStdString(
                        movra::FormatPercent(percent, 1, m_separators.Decimal)));
    }
    return text + QLatin1Char('.');
}

// Builds the caption and the notice anew from the details and m_outOfDate, so it can be called
// after any change without marks piling up.
void TDetailsForm::UpdateCaption()
{
    // Both values go into one arg call, which fills the places in a single pass; a volume path
    // that itself contains %2 is left as it is.
    QString caption = tr("Slack at %1 \u2014 %2").arg(m_sizeName, m_details->Volume);
    QStringList notes;
    if (m_details->Partial) {
        caption += tr(" (partial)");
        notes << tr("The scan was cancelled: these figures cover only the files counted until "
                    "then.");
    }
    if (m_details->UnreadableDirs > 0) {
        notes << (m_details->UnreadableDirs == 1
                ? tr("1 folder could not be read; its files are missing.")
                : tr("%1 folders could not be read; their files are missing.")
                      .arg(QString::fromStdString(
                          movra::FormatNumber(m_details->UnreadableDirs, m_separators.Thousands))));
    }
    if (m_outOfDate) {
        caption += tr(" (out of date)");
        notes << tr("Out of date: these figures are those of an earlier scan.");
    }
    setWindowTitle(caption);
    m_notice->setText(notes.join(QLatin1Char(' ')));
    // A hidden label takes no room in the layout, so the tables move up when there are no notes.
    m_notice->setVisible(!notes.isEmpty());
}

void TDetailsForm::OpenFolder(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The row is a line as sorted now, which is how Line counts. The path comes from the raw
    // bytes, since the name on show is escaped and may not be a real path.
    const QByteArray folder = m_models[0]->Line(index.row()).Folder;
    if (folder.isEmpty())
        return;
    // Handed to the file manager's own entry: the desktop's default for folders may be Movra.
    QString error;
    if (!OpenInFileManager(QFile::decodeName(folder), &error))
        MessageDlg(error, mtWarning, mbOK, 0);
}

void TDetailsForm::CopySelection()
{
    DetailsTableModel *model = CurrentModel();
    if (!model)
        return;
    // A model was found, so the tab number is within the three views.
    const QTableView *view = m_views[size_t(m_tabs->currentIndex())];
    std::vector<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // With nothing selected the clipboard keeps what it had.
    if (rows.empty())
        return;
    // The selection model does not promise the order of the rows; sorting makes the copied text
    // read as the table does.
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(model->Text(rows, QLatin1Char('\t')));
}

// Writes all the lines, selected or not, in the order the table is sorted in now.
bool TDetailsForm::SaveCsv(const QString &path, QString *error) const
{
    const DetailsTableModel *model = CurrentModel();
    if (!model)
        return false;
    std::vector<int> rows(size_t(model->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray text = model->Text(rows, QLatin1Char(',')).toUtf8();
    // The steps run in order and stop at the first failure; a count short of the text's size is a
    // failed write as well.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void TDetailsForm::SaveCsvClicked()
{
    const DetailsTableModel *model = CurrentModel();
    if (!model)
        return;
    const QString name = model->TableKind() == DetailsTableModel::Folders
        ? QStringLiteral("folders")
        : model->TableKind() == DetailsTableModel::Types ? QStringLiteral("types")
                                                         : QStringLiteral("sizes");
    // Suggests a name made of the size and the table, such as slack-32K-folders.csv.
    const QString path = QFileDialog::getSaveFileName(this, tr("Save as CSV"),
        QStringLiteral("slack-%1-%2.csv").arg(m_sizeName, name), tr("CSV files (*.csv)"));
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveCsv(path, &error))
        MessageDlg(tr("Could not save %1: %2").arg(path, error), mtError, mbOK, 0);
}

// Takes the copy keys on the three tables and Enter on the folder table; everything else goes on
// to the base class.
bool TDetailsForm::eventFilter(QObject *watched, QEvent *event)
{
    // A table would copy only its current cell, and takes Enter for nothing.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key || !qobject_cast<QTableView *>(watched))
        return QWidget::eventFilter(watched, event);
    const auto *press = static_cast<QKeyEvent *>(event);
    const bool copy = press->matches(QKeySequence::Copy);
    // Qt tells the main Enter key (Key_Return) from the one on the keypad (Key_Enter).
    const bool enter = press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter;
    if (!copy && !(enter && watched == m_views[0]))
        return QWidget::eventFilter(watched, event);
    // Qt asks with ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive
    // as an ordinary KeyPress, and only that one acts, so a press is handled once.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (copy)
        CopySelection();
    else
        OpenFolder(m_views[0]->currentIndex());
    return true;
}

// Gets the keys that the focused child left unhandled; those DialogKey takes go no further.
void TDetailsForm::keyPressEvent(QKeyEvent *event)
{
    if (TBitBtn::DialogKey(this, event))
        return;
    QWidget::keyPressEvent(event);
}
