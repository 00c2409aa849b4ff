// The signal mask that block_all_signal saved, for the command runner, which
// hands it to each child it starts.
#ifndef CLIRT_FOUNDATION_SYSTEM_SIGNAL_MASK_H
#define CLIRT_FOUNDATION_SYSTEM_SIGNAL_MASK_H

#include <signal.h>

namespace clirt {

// The mask the host had before block_all_signal; empty when it never ran.
const sigset_t& savedSignalMask();

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_SYSTEM_SIGNAL_MASK_H
