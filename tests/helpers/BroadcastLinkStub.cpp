#include "vlw_broadcast/Broadcast.h"

// The broadcaster's source is not in this tree yet; the search's call to it must still link.
// A weak definition yields to the real one as soon as that is built.
__attribute__ ((weak)) int VLW::Broadcast::broadcastToAllInterfaces()
{
    return -1;
}
