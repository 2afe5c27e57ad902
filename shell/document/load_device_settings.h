#pragma once

namespace harvo {

class CHarvoDoc;

// Fills the document's eight settings fields from the settings file and makes
// sure the data folders exist. A missing file is created with the defaults and
// the data storage card found, if any. While the document's languageChanged
// flag is set nothing is read or created: the settings screen's save has just
// put the values in memory and they stay as they are.
void LoadDeviceSettings(CHarvoDoc& doc);

} // namespace harvo
