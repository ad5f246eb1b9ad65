/*
 * Each posted call carries a shared reference to the lifetime, so the check for a living owner
 * still works after the dispatcher is gone.
 */
#include "MessageThreadDispatcher.h"

#include "MessageThread.h"

#include <juce_events/juce_events.h>

namespace brantel::foundation
{
void MessageThreadDispatcher::Lifetime::run (const std::function<void()>& function)
{
    // Held during the call so that end() waits for it; recursive, so the function may itself call
    // end().
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (alive)
        function();
}

void MessageThreadDispatcher::Lifetime::end()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    alive = false;
}

MessageThreadDispatcher::~MessageThreadDispatcher()
{
    end();
}

void MessageThreadDispatcher::callOnMessageThread (std::function<void()> function)
{
    if (mayActAsMessageThread())
        function();
    else
        postToMessageThread (std::move (function));
}

void MessageThreadDispatcher::postToMessageThread (std::function<void()> function)
{
    juce::MessageManager::callAsync ([life = lifetime, function = std::move (function)] { life->run (function); });
}

} // namespace brantel::foundation
