/*
 * Walks an object tree one generation at a time, gathering the children of the whole level before
 * going deeper; the owner's own name is never compared.
 */
#include "platform/components.h"

#include <QList>

QObject *FindComponent(QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty()) {
        return nullptr;
    }
    QList<QObject *> level = owner->children();
    while (!level.isEmpty()) {
        QList<QObject *> next;
        for (QObject *object : std::as_const(level)) {
            if (object->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                return object;
            }
            next += object->children();
        }
        level = next;
    }
    return nullptr;
}
