#pragma once

// Qt shares the drawing of a large image (a smooth scaling, a conversion) among the threads of
// its global pool and waits for them all. A pool thread that cannot be started (the address
// space taken by a walk's threads) would leave that wait without end, so that the window never
// paints. This keeps one pool thread, started now and never let go, to do every share. Call it
// once the application object exists and before anything draws; false when even that one thread
// cannot start.
bool KeepOneDrawingThread();
