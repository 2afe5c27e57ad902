/*
 * Builds the Action-menu items the client starts with, one row per screen.
 */
#include "shell/document/soft_key_sets.h"

namespace harvo {

SoftKeySets DefaultSoftKeySets() {
    // Rows are matched to screens by position alone, in ScreenNumber order: the fifth row, index
    // 4, is ConfirmPicking. The enabled flag is omitted, so it takes its default of true.
    return SoftKeySets{{
        {{32805, 61205, "miStart"}, {32808, 61204, "miSettings"}},
        {{32803, 61206, "miOk"}, {32802, 61207, "miCancel"}, {32804, 116, "miTest"}},
        {{32809, 200, "miBack"}},
        {{32810, 204, "miBack"}, {32811, 205, "miStart"}},
        {{32813, 212, "miBack"},
         {32814, 213, "miSave"},
         {32816, 214, "lblCancel"},
         {32815, 215, "miInfo"}},
        {{1181, 216, "miBack"}, {1182, 217, "miStart"}},
        {{1193, 220, "miBack"}, {1098, 221, "miStart"}},
        {{1198, 224, "miBack"}, {1199, 225, "miSave"}, {1183, 226, "miCancel"}},
        {{1202, 227, "miBack"}, {1203, 228, "miStart"}},
        {{1215, 222, "miBack"}, {1001, 223, "miStart"}, {1004, 229, "miCancel"}},
    }};
}

} // namespace harvo
