#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "gui/gui_test_app.h"
#include "messages/service_message_runner.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/screen_number.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"

class QWidget;

namespace harvo::server::testing {
class ChildServer;
}

namespace harvo {
class CFormView;
class CMainFrame;
} // namespace harvo

namespace harvo::test {

// One handheld working against its own harvo-server: the server runs as a child
// process on an ephemeral loopback port over a fresh demo warehouse, and the
// client is the real main frame with the real screens and service messages,
// its device folder a temporary one whose settings file points at that server.
// Only the modal dialogs are scripted. Everything the operator does goes
// through real key and mouse events, so the screens see what a scanner and a
// finger would give them.
class HandheldSession final {
public:
    struct Options {
        std::string plantCode = "DEMO";
        std::string deviceCode = "HH01";
        std::string showScreenKeyboard = "N";
        // When set, fills the new database before the server starts, instead
        // of the demo warehouse.
        std::function<void(const std::filesystem::path& database)> prepareDatabase = nullptr;
        std::string language = "English";
    };

    HandheldSession();
    explicit HandheldSession(const Options& options);
    HandheldSession(const HandheldSession&) = delete;
    HandheldSession& operator=(const HandheldSession&) = delete;
    ~HandheldSession();

    CMainFrame& frame() { return *m_frame; }
    CHarvoDoc& doc() { return m_doc; }
    ScriptedDialogHost& dialogs() { return m_dialogs; }
    TempDeviceFolder& device() { return m_device; }
    std::uint16_t port() const;
    // Ends the server, as a network failure would end every exchange.
    void StopServer();
    const std::filesystem::path& databasePath() const { return m_databasePath; }

    // The number of the screen shown now (the index of its soft-key set).
    int CurrentScreen() const;
    CFormView& Screen() const;
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const {
        return dynamic_cast<T*>(Control(id));
    }
    // The id of the focused control of the current screen, or -1.
    int FocusedControlId() const;

    // Delivers the text and then Enter to the window as a keyboard wedge does:
    // every key is queued before the first is handled, so the screen sees them
    // at a scanner's speed, and each reaches whatever has the focus when it is
    // handled.
    void Scan(std::string_view code);
    // The same without the Enter; a '\r' or '\n' in the text is an Enter.
    void Type(std::string_view text);
    void PressKey(int key);
    // Clicks a button of the current screen by its control id.
    void Press(int id);
    // Opens the Action menu as a tap on its button does and taps the item of
    // `command`; false, with the menu closed again, when the item is missing
    // or disabled.
    bool ChooseAction(unsigned command);
    // Handles queued events until screen n is shown or the time-out passes.
    bool WaitForScreen(ScreenNumber screen,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Handles every event queued so far.
    void Settle();

    // Writes the window as ${HARVO_BINARY_DIR}/screenshots/<name>.png; the
    // file's path, or an empty one when it could not be written.
    QString SaveScreenshot(const std::string& name);

    // The first column of the first row of a read-only query of the server's
    // database, with the texts bound to its parameters in order. Fails the
    // test and gives -1 when there is no row.
    std::int64_t QueryInteger(std::string_view sql,
                              const std::vector<std::string>& parameters = {});
    // The pieces (non-unique quantity) at a location, by its scan code.
    std::int64_t StockAt(std::string_view locationCode);
    // The pieces of the whole plant.
    std::int64_t PlantStock();

private:
    struct ScratchFolder {
        ScratchFolder();
        ~ScratchFolder();
        std::filesystem::path path;
    };

    void QueueText(std::string_view text);
    void QueueKey(int key, const QString& text);

    AppGuard m_app;
    ScratchFolder m_scratch;
    std::filesystem::path m_databasePath;
    std::unique_ptr<server::testing::ChildServer> m_server;
    TempDeviceFolder m_device;
    CHarvoDoc m_doc;
    ScriptedDialogHost m_dialogs;
    std::unique_ptr<ServiceMessageRunner> m_runner;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace harvo::test
