#pragma once

namespace movra {

// The number of threads a walk takes when none is asked for: one for each processor this
// process may run on (its affinity mask, which taskset and containers narrow), else for each
// processor online; at least 1.
int DefaultJobs();

} // namespace movra
