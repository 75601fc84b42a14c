// The replies a client awaits, one route per reply code: the size of the record the reply decodes
// into and its decoder. The dispatcher hands every packet whose code has a route to the generic
// reply handler (decode into a cleared record; when it ends the wait of its own request, copy the
// record into the client's reply area of that code). A request that awaits a reply needs a route
// for it; adding a request means adding its row here.
#pragma once

#include "sdk/client/bsp/BStruct.h"

#include <cstddef>
#include <cstdint>

struct ReplyRoute {
    uint16_t code;
    size_t size;
    int (*decode)(bsp::BStruct* body, void* record);
};

// The route of a reply code, or null.
const ReplyRoute* FindReplyRoute(uint16_t code);
