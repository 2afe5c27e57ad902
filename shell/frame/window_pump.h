#pragma once

namespace harvo {

// Lets the window repaint and its timers run while a service call waits on the
// user-interface thread. Input that arrives meanwhile is delivered to the
// dialog host's busy filter, which drops it, so a tap or a scan made during a
// call is ignored rather than acted on once the call is over.
void PumpWindowEvents();

} // namespace harvo
