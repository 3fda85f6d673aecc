#pragma once

#include <QObject>
#include <QString>

// The object among the owner's descendants whose objectName equals name, ignoring case, searched
// breadth first so that a direct child wins over a deeper namesake; nullptr when there is none or
// the name is empty.
QObject *FindComponent(QObject *owner, const QString &name);

template<class T>
T *FindComponentAs(QObject *owner, const QString &name)
{
    return qobject_cast<T *>(FindComponent(owner, name));
}
