/*
 * An empty task forces the pool's single, never expiring thread to start now.
 */
#include "platform/drawingthread.h"

#include <QThreadPool>

bool KeepOneDrawingThread()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    pool->start([] {});
    return pool->waitForDone(10000);
}
