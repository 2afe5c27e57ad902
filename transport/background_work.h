#pragma once

#include <functional>

namespace harvo {

// Runs `work` on a worker thread and calls `whileWaiting` every few
// milliseconds until it is done, so the window repaints while a large answer
// is decoded and checked. `work` must touch nothing the hook uses. Without a
// hook, or when no thread can be started, `work` runs on the calling thread.
void RunWhileWaiting(const std::function<void()>& whileWaiting, const std::function<void()>& work);

} // namespace harvo
