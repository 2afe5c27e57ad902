/*
 * Checks the soft key sets of a new CHarvoDoc and how SetSoftKeyEnabled treats its two targets,
 * the button handed in and the enabled flag stored in the document. The two are independent: the
 * button is told even when set and index name no item, and the flag is stored even without a
 * button.
 */
#include "shell/document/harvo_doc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/document/soft_key_button.h"

namespace harvo {
namespace {

TEST(HarvoDoc, EverySoftKeyStartsEnabledAndEveryScreenHasItsSet) {
    const CHarvoDoc doc;
    for (std::size_t set = 0; set < doc.softKeySets.size(); ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        EXPECT_FALSE(doc.softKeySets[set].empty());
        for (const SoftKeyItem& item : doc.softKeySets[set]) {
            EXPECT_TRUE(item.enabled);
            EXPECT_FALSE(item.labelKey.empty());
        }
    }
}

class RecordingButton final : public ISoftKeyButton {
public:
    void SetButtonEnabled(bool enabled) override { states.push_back(enabled); }
    std::vector<bool> states;
};

TEST(HarvoDoc, SetSoftKeyEnabledSetsTheButtonAndStoresTheFlagInThatItemOnly) {
    struct Case {
        const char* name;
        int set;
        int index;
        bool stored; // whether item (4, 1) is the one changed
    };
    // Index 4 is already out of range in set 4, so that set holds at most four items. The four bad
    // pairs must leave every stored flag as it was.
    const Case cases[] = {
        {"the confirm picking Save item", 4, 1, true},
        {"set out of range", 10, 1, false},
        {"negative set", -1, 0, false},
        {"index out of range", 4, 4, false},
        {"negative index", 4, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHarvoDoc doc;
        RecordingButton button;

        doc.SetSoftKeyEnabled(false, &button, c.set, c.index);

        EXPECT_EQ(button.states, std::vector<bool>{false});
        int disabled = 0;
        for (const auto& set : doc.softKeySets) {
            for (const SoftKeyItem& item : set) {
                disabled += item.enabled ? 0 : 1;
            }
        }
        // Together with the next check this pins the write to one item: a count of 1 with (4, 1)
        // disabled leaves no room for a change elsewhere.
        EXPECT_EQ(disabled, c.stored ? 1 : 0);
        EXPECT_EQ(doc.softKeySets[4][1].enabled, !c.stored);
    }
}

TEST(HarvoDoc, SetSoftKeyEnabledWithoutAButtonStillStoresTheFlag) {
    CHarvoDoc doc;
    doc.SetSoftKeyEnabled(false, nullptr, 1, 0);
    EXPECT_FALSE(doc.softKeySets[1][0].enabled);
    doc.SetSoftKeyEnabled(true, nullptr, 1, 0);
    EXPECT_TRUE(doc.softKeySets[1][0].enabled);
}

} // namespace
} // namespace harvo
