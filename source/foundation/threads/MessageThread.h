#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace brantel::foundation
{
/**
    True where work that belongs to the message thread may run at once: on that thread, on a
    thread holding its lock, or in a process that has no message manager at all.
*/
bool mayActAsMessageThread();

/**
    Lets the object go on the message thread without waiting for it: at once where that is
    allowed, otherwise posted there. Should the message loop end before it runs, the object goes
    where the loop's queue is emptied; use this only for objects that may then be deleted
    anywhere (a stopped timer, say).
*/
void deleteOnMessageThread (std::shared_ptr<void> object);

/**
    For what only the message thread may tear down (a graph holding other makers' plug-ins,
    whose own teardown waits for that thread): from any other thread, posts the deletion and
    waits while the message loop is running, at most maxWaitMs. Returns whether the object is
    gone when it returns.

    Should the message loop end before it ran the deletion (a plug-in wrapper stops its message
    thread right after deleting its processor), the object is let go without being deleted: a
    plug-in instance destroyed with no message thread left would wait for one forever, and a
    host waiting on it would hang.
*/
bool deleteOnMessageThreadAndWait (std::shared_ptr<void> object, int maxWaitMs);

} // namespace brantel::foundation
