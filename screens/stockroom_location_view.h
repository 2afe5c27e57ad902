#pragma once

#include <string>

#include "screens/form_view.h"

namespace harvo {

class CScanField;

// The scan location screen (screen 6), first step of a stock count and of a
// move: the operator scans a location, the server checks it, and only a
// location it accepted can be started from. A new visit always starts without
// accepted unique items, so nothing of an earlier count or move is sent again.
class CStockroomLocationView final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kScanCaption = 1124;
    static constexpr int kScanField = 1151;
    static constexpr int kBackButton = 1193;
    static constexpr int kStartButton = 1098;

    explicit CStockroomLocationView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool PreTranslateKey(QKeyEvent& event) override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    void CheckScannedLocation();
    // Start is enabled and disabled as a plain window: its picture stays the
    // normal one either way.
    void SetStartEnabled(bool enabled);
    bool StartEnabled() const;
    // True when the start command went out.
    bool Start();

    CScanField* m_scanField = nullptr;
    std::string m_scanned;
};

} // namespace harvo
