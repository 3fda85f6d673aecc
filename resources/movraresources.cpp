#include "resources/movraresources.h"

#include <QtGlobal>

void InitMovraResources()
{
    // The registration ignores a second call for the same data.
    Q_INIT_RESOURCE(movra);
}
