#pragma once

#include "app/detailstable.h"
#include "core/allocunit.h"
#include "core/breakdown.h"
#include "core/extents.h"
#include "core/numberformat.h"
#include "core/scantotals.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class CopyFiguresSource;
class FitsOnPage;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableView;

// What a scan of the main window gathered for the details windows, in its own walk: the
// breakdown at each row's cluster size.
struct ScanDetails
{
    // The mount root and the file system type, as "/usr [ext4]".
    QString Volume;
    // The mount root, as the file system's bytes.
    std::string Root;
    std::array<movra::BreakdownResult, movra::RowCount> Rows;
    // What a copy of the volume's files would take on FAT and exFAT volumes, gathered when
    // first asked for.
    std::shared_ptr<CopyFiguresSource> Copy;
    // The scan was cancelled: the figures cover the files counted until then.
    bool Partial = false;
    // Folders the walk could not read, in whole or in part: their files are missing.
    int64_t UnreadableDirs = 0;
    // What the files take on the disk, where their extents were read (DiskRead), and the unit
    // the volume allocates in (Bytes 0 where it is unknown).
    bool DiskRead = false;
    movra::DiskUse Disk;
    movra::AllocationUnit Unit;
};

// How many folders and how many file types the details tables list at most.
inline constexpr size_t DetailsFolderLimit = 1000;
inline constexpr size_t DetailsTypeLimit = 1000;

// The breakdown that a scan gathers for the details windows: at every row's cluster size, in row
// order.
movra::BreakdownSettings DetailsBreakdownSettings();

// The details of one row of the main window: where the slack at the row's cluster size lies, by
// folder, file type and file size, in sortable tables. It reads as part of the main window: the
// same classic colours and fonts. Ctrl+C copies the selected lines of the table on show as text;
// "Save as CSV..." writes the whole table.
class TDetailsForm : public QWidget
{
    Q_OBJECT

public:
    // The help topic of the window, opened by F1.
    static constexpr int HelpContextNumber = 146;

    // row is the main window's row, 0 to 6; sizeName its caption ("32K").
    TDetailsForm(std::shared_ptr<const ScanDetails> details, int row, const QString &sizeName,
        QWidget *parent = nullptr);
    ~TDetailsForm() override;

    int Row() const { return m_row; }
    // Shows the figures of another scan; the window is up to date again.
    void SetDetails(std::shared_ptr<const ScanDetails> details);
    // A newer scan has begun or the main window shows another volume: the figures stay, marked.
    void MarkOutOfDate();
    bool OutOfDate() const { return m_outOfDate; }

    QTabWidget *Tabs() const { return m_tabs; }
    FitsOnPage *FitsOn() const { return m_fitsOn; }
    QTableView *View(DetailsTableModel::Kind kind) const;
    DetailsTableModel *Model(DetailsTableModel::Kind kind) const;
    // The folders ranked by their whole subtrees rather than by their own files.
    bool FoldersBySubtree() const { return m_bySubtree; }
    void SetFoldersBySubtree(bool bySubtree);
    // The line above the tables: the files, bytes and slack of the whole scan at the size.
    QString Summary() const;

    // The table on show, or none on a tab without one.
    DetailsTableModel *CurrentModel() const;
    // The selected lines of the table on show, with its heading, to the clipboard.
    void CopySelection();
    // The whole table on show as CSV, in UTF-8; false with the reason in error when the file
    // cannot be written in full.
    bool SaveCsv(const QString &path, QString *error = nullptr) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTableView *MakeTable(DetailsTableModel *model);
    QWidget *FoldersPage();
    void Fill();
    void FillFolders();
    // The "On disk" tab, shown on the own row's window where the scan says anything of the disk.
    void FillOnDisk();
    void UpdateCaption();
    void OpenFolder(const QModelIndex &index);
    void SaveCsvClicked();

    std::shared_ptr<const ScanDetails> m_details;
    int m_row;
    QString m_sizeName;
    bool m_outOfDate = false;
    bool m_bySubtree = false;
    movra::NumberSeparators m_separators;

    QLabel *m_summary = nullptr;
    QLabel *m_notice = nullptr;
    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_byOwnFiles = nullptr;
    QRadioButton *m_bySubtreeButton = nullptr;
    std::array<DetailsTableModel *, 3> m_models {};
    std::array<QTableView *, 3> m_views {};
    FitsOnPage *m_fitsOn = nullptr;
    QLabel *m_onDisk = nullptr;
};
