#pragma once

namespace harvo {

// Test is the connection test of the settings screen: every step reports its
// progress to the operator and the probe's answer must look like XML.
enum class CallMode { Normal, Test };

} // namespace harvo
