#pragma once

#include "app/movrawin.h"
#include "core/volume.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

// The main window, shown, with the tree at root as the only volume of its drive box and the
// figures of a volume of a million 4,096-byte clusters for every query; null when the window was
// not exposed or the tree's volume was not taken within 20 seconds. For the tests of the window
// libraries only: it needs the application's library linked.
inline std::unique_ptr<TMovraForm1> OpenFormOnTree(const QString &root)
{
    auto form = std::make_unique<TMovraForm1>();
    form->SetJobs(3);
    form->SetVolumeQuery([](const std::string &) {
        return std::optional<movra::VolumeGeometry>(movra::VolumeGeometry {4096, 1000000});
    });
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    auto *box = FindComponentAs<TDriveComboBox>(form.get(), QStringLiteral("DriveComboBox1"));
    QDeadlineTimer deadline(20000);
    const auto settle = [&] {
        while (form->VolumePending() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    settle();
    box->SetVolumes({{QFile::encodeName(root), root}});
    settle();
    if (form->VolumePending() || form->VolumeRoot() != QFile::encodeName(root).toStdString())
        return nullptr;
    return form;
}
