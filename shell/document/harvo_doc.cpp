/*
 * Carries out the document's one operation with logic, which passes a soft key's state to its
 * button and records it in softKeySets.
 */
#include "shell/document/harvo_doc.h"

#include <cstddef>

#include "shell/document/soft_key_button.h"

namespace harvo {

CHarvoDoc::CHarvoDoc() = default;

CHarvoDoc::~CHarvoDoc() = default;

void CHarvoDoc::SetSoftKeyEnabled(bool enabled, ISoftKeyButton* button, int set, int index) {
    if (button != nullptr) {
        button->SetButtonEnabled(enabled);
    }
    // Checked while still signed, since -1 cast to size_t would become a huge index.
    if (set < 0 || set >= static_cast<int>(softKeySets.size())) {
        return;
    }
    std::vector<SoftKeyItem>& items = softKeySets[static_cast<std::size_t>(set)];
    if (index < 0 || index >= static_cast<int>(items.size())) {
        return;
    }
    items[static_cast<std::size_t>(index)].enabled = enabled;
}

} // namespace harvo
