#pragma once

// The queue library's lightweight semaphore without the queue itself. Its header leans on two things
// the queue header defines (the deleted-function macro and assert); they are supplied here, the way
// the queue header would, so a user of the semaphore does not compile the whole queue.

#include <cassert>
#include <cstdint>

#ifndef MOODYCAMEL_DELETE_FUNCTION
#define MOODYCAMEL_DELETE_FUNCTION = delete
#endif

#include <concurrentqueue/lightweightsemaphore.h>
