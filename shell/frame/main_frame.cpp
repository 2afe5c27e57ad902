#include "shell/frame/main_frame.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "controls/styleable.h"
#include "screens/form_view.h"
#include "screens/screen_operations.h"
#include "shell/document/app_constants.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/about_dlg.h"
#include "shell/frame/input_panel.h"
#include "shell/frame/menu_bar.h"
#include "shell/frame/title_strip.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

constexpr unsigned kPlaceholderHelpItem = 65535;

QAction* MakeAction(QMenu& menu, unsigned command, const std::string& text) {
    auto* action = new QAction(QString::fromStdString(text), &menu);
    action->setData(command);
    return action;
}

unsigned CommandOf(const QAction* action) {
    return action->data().toUInt();
}

void ReplaceAt(QMenu& menu, int position, QAction* replacement) {
    const QList<QAction*> actions = menu.actions();
    QAction* before = nullptr;
    if (position < actions.size()) {
        before = actions.at(position);
        menu.removeAction(before);
        const QList<QAction*> rest = menu.actions();
        QAction* anchor = position < rest.size() ? rest.at(position) : nullptr;
        menu.insertAction(anchor, replacement);
        delete before;
        return;
    }
    menu.addAction(replacement);
}

} // namespace

// Forwards every modal to the real host and tells the frame when one closed, so
// the screen below becomes active again as after any window over it.
class CMainFrame::FrameDialogHost final : public IDialogHost {
public:
    FrameDialogHost(CMainFrame& frame, IDialogHost& host) : m_frame(frame), m_host(host) {}

    bool busy() const { return m_busyDepth > 0; }

    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override {
        m_host.ShowMessageBox(text, caption, icon);
        m_frame.ModalClosed();
    }
    void ShowSelfClosingMessage(const std::string& caption, const std::string& text) override {
        m_host.ShowSelfClosingMessage(caption, text);
        m_frame.ModalClosed();
    }
    bool AskQuestion(const std::string& message, const std::string& title,
                     const std::string& yesText, const std::string& noText,
                     QuestionDefault onEnter) override {
        const bool yes = m_host.AskQuestion(message, title, yesText, noText, onEnter);
        m_frame.ModalClosed();
        return yes;
    }
    void ShowInstructions(const std::string& message, const std::string& title,
                          const std::string& buttonText) override {
        m_host.ShowInstructions(message, title, buttonText);
        m_frame.ModalClosed();
    }
    bool AskPassword(const PasswordPrompt& prompt) override {
        const bool accepted = m_host.AskPassword(prompt);
        m_frame.ModalClosed();
        return accepted;
    }
    void BeginBusy() override {
        ++m_busyDepth;
        m_host.BeginBusy();
    }
    void EndBusy() override {
        --m_busyDepth;
        m_host.EndBusy();
        if (m_busyDepth == 0) {
            m_frame.BusyEnded();
        }
    }
    void PlayCue(Cue cue) override { m_host.PlayCue(cue); }

private:
    CMainFrame& m_frame;
    IDialogHost& m_host;
    int m_busyDepth = 0;
};

CMainFrame::CMainFrame(CHarvoDoc& doc, IMessageRunner& messages, IDialogHost& dialogs,
                       ScreenFactory screenFactory, PasswordCheck passwordCheck, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_messages(messages),
      m_dialogs(std::make_unique<FrameDialogHost>(*this, dialogs)),
      m_screenFactory(std::move(screenFactory)),
      m_switch(doc, *this, messages, *m_dialogs, std::move(passwordCheck)),
      m_modalRunner([](QDialog& dialog) { return dialog.exec(); }),
      m_screenWidth(AppConstants::nScreenWidth), m_screenHeight(AppConstants::nScreenHeight) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Harvo"));
    setFixedSize(m_screenWidth, m_screenHeight);

    m_titleStrip = new CTitleStrip(QStringLiteral("Harvo"), this);
    m_titleStrip->setGeometry(0, 0, m_screenWidth, kTitleStripHeight);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->setGeometry(0, kTitleStripHeight, m_screenWidth,
                          m_screenHeight - kTitleStripHeight - kMenuBarHeight);
    m_client->setAutoFillBackground(true);

    m_inputPanel = new CInputPanel(m_client);
    m_inputPanel->setGeometry(0, m_client->height() - CInputPanel::kPanelHeight, m_screenWidth,
                              CInputPanel::kPanelHeight);

    m_menuBar = new CMenuBar(this);
    m_menuBar->setGeometry(0, m_screenHeight - kMenuBarHeight, m_screenWidth, kMenuBarHeight);
    BuildMenus();

    connect(m_menuBar->KeyboardButton(), &QToolButton::clicked, this,
            [this] { m_inputPanel->SetShown(!m_inputPanel->isShown()); });
    connect(m_inputPanel, &CInputPanel::shownChanged, this, [this](bool shown) {
        m_menuBar->KeyboardButton()->setChecked(shown);
        if (CFormView* screen = m_screens.current()) {
            screen->OnKeyboardChanged();
            FitToKeyboard(*screen);
        }
    });
    // With the keyboard up, the field that takes the focus scrolls into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        CFormView* screen = m_screens.current();
        if (m_inputPanel->isShown() && screen != nullptr && now != nullptr &&
            screen->isAncestorOf(now)) {
            FitToKeyboard(*screen);
        }
    });

    // The navigation keys are seen before the focused control, as a handheld's
    // frame pre-translates them; the screen gets the first say.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
}

IDialogHost& CMainFrame::DialogHost() {
    return *m_dialogs;
}

void CMainFrame::BuildMenus() {
    QMenu& app = *m_menuBar->Menu(CMenuBar::kAppButton);
    QMenu& action = *m_menuBar->Menu(CMenuBar::kActionButton);
    QMenu& help = *m_menuBar->Menu(CMenuBar::kHelpButton);
    m_menuBar->Button(CMenuBar::kAppButton)->setText(QStringLiteral("miApp"));
    m_menuBar->Button(CMenuBar::kActionButton)->setText(QStringLiteral("miActions"));
    m_menuBar->Button(CMenuBar::kHelpButton)->setText(QStringLiteral("miHelp"));

    app.addAction(MakeAction(app, NavigationCommand::kBack, "miBack"));
    app.addSeparator();
    app.addAction(MakeAction(app, NavigationCommand::kExit, "miExit"));
    action.addAction(MakeAction(action, NavigationCommand::kActionPlaceholder, "To be deleted"));
    help.addAction(MakeAction(help, kPlaceholderHelpItem, "miHarvo"));

    for (QMenu* menu : {&app, &action, &help}) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuState(*menu); });
        connect(menu, &QMenu::triggered, this, &CMainFrame::OnMenuTriggered);
    }
}

QMenu* CMainFrame::appMenu() const {
    return m_menuBar->Menu(CMenuBar::kAppButton);
}

QMenu* CMainFrame::ActionMenu() {
    return m_menuBar->Menu(CMenuBar::kActionButton);
}

QMenu* CMainFrame::helpMenu() const {
    return m_menuBar->Menu(CMenuBar::kHelpButton);
}

bool CMainFrame::Start() {
    if (!CreateScreen(ScreenNumber::Start)) {
        return false;
    }
    ShowCreatedScreen();
    show();
    // A handheld has no window manager to give the window the keyboard; the
    // scanner's keys must reach it without a tap first.
    activateWindow();
    ApplySoftKeySet(ToIndex(ScreenNumber::Start));
    // As on every later showing: the start screen's Action menu holds "miStart"
    // alone; Settings is reached through the start screen's own button.
    QMenu* actions = ActionMenu();
    if (actions->actions().size() > 1) {
        delete actions->actions().at(1);
    }
    return true;
}

std::string CMainFrame::Translate(std::string_view key) {
    return ::harvo::Translate(m_doc.language, key);
}

void CMainFrame::LabelMenuBar() {
    QMenu& app = *appMenu();
    m_menuBar->Button(CMenuBar::kAppButton)->setText(QString::fromStdString(Translate("miApp")));
    ReplaceAt(app, 0, MakeAction(app, NavigationCommand::kBack, Translate("miBack")));
    ReplaceAt(app, 2, MakeAction(app, NavigationCommand::kExit, Translate("miExit")));

    QMenu& help = *helpMenu();
    m_menuBar->Button(CMenuBar::kHelpButton)->setText(QString::fromStdString(Translate("lblHelp")));
    ReplaceAt(help, 0, MakeAction(help, NavigationCommand::kAbout, Translate("miHarvo")));

    m_menuBar->Button(CMenuBar::kActionButton)
        ->setText(QString::fromStdString(Translate("miActions")));
}

void CMainFrame::ApplySoftKeySet(int set) {
    if (set < 0 || set >= kScreenCount) {
        return;
    }
    QMenu& actions = *ActionMenu();
    for (QAction* action : actions.actions()) {
        const unsigned command = CommandOf(action);
        bool remove = false;
        if (m_currentSoftKeySet == -1) {
            remove = command == NavigationCommand::kActionPlaceholder;
        } else {
            for (const SoftKeyItem& item :
                 m_doc.softKeySets[static_cast<std::size_t>(m_currentSoftKeySet)]) {
                remove = remove || item.commandId == command;
            }
        }
        if (remove) {
            delete action;
        }
    }
    m_menuBar->Button(CMenuBar::kActionButton)->setEnabled(true);
    const auto& items = m_doc.softKeySets[static_cast<std::size_t>(set)];
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        QAction* action = MakeAction(actions, it->commandId, Translate(it->labelKey));
        action->setEnabled(it->enabled);
        const QList<QAction*> current = actions.actions();
        actions.insertAction(current.isEmpty() ? nullptr : current.first(), action);
    }
    m_currentSoftKeySet = set;
}

void CMainFrame::UpdateMenuState(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const unsigned command = CommandOf(action);
        if (command == NavigationCommand::kBack) {
            action->setEnabled(m_currentSoftKeySet != ToIndex(ScreenNumber::Start));
            continue;
        }
        if (command == NavigationCommand::kExit || command == NavigationCommand::kAbout) {
            action->setEnabled(true);
            continue;
        }
        bool flagged = false;
        if (m_currentSoftKeySet >= 0) {
            for (const SoftKeyItem& item :
                 m_doc.softKeySets[static_cast<std::size_t>(m_currentSoftKeySet)]) {
                if (item.commandId == command) {
                    flagged = item.enabled;
                }
            }
        }
        if (NavigationCommand::IsNavigationCommand(command)) {
            action->setEnabled(flagged);
        } else {
            // A screen's own button id: the screen must take it, and an item the
            // screen grayed stays gray, so a disabled button cannot be pressed
            // through the menu.
            const CFormView* screen = m_screens.current();
            action->setEnabled(flagged && screen != nullptr && screen->HandlesCommand(command));
        }
    }
}

void CMainFrame::OnMenuTriggered(QAction* action) {
    if (action == nullptr) {
        return;
    }
    // The state the item had when the menu opened may be gone: closing the
    // menu can change the screen, and a save it disabled meanwhile must not
    // go through the menu.
    if (auto* menu = qobject_cast<QMenu*>(action->parent())) {
        UpdateMenuState(*menu);
    }
    if (!action->isEnabled()) {
        return;
    }
    SendCommand(CommandOf(action));
}

void CMainFrame::SendCommand(unsigned command) {
    if (CFormView* screen = m_screens.current(); screen != nullptr && screen->OnCommand(command)) {
        return;
    }
    if (NavigationCommand::IsNavigationCommand(command)) {
        SwitchScreen(command);
        return;
    }
    if (command == NavigationCommand::kExit) {
        close();
    } else if (command == NavigationCommand::kAbout) {
        ShowAbout();
    }
}

void CMainFrame::SwitchScreen(unsigned command) {
    CFormView* before = m_screens.current();
    ++m_switchDepth;
    m_switch.SwitchScreen(command);
    --m_switchDepth;
    if (m_switchDepth == 0 && m_activationPending) {
        m_activationPending = false;
        // A new screen has just been activated; only the old one comes back.
        if (m_screens.current() == before) {
            ActivateScreenAgain();
        }
    }
}

void CMainFrame::ModalClosed() {
    TakeBackActivation();
    if (m_switchDepth > 0 || m_dialogs->busy()) {
        m_activationPending = true;
        return;
    }
    ActivateScreenAgain();
}

void CMainFrame::BusyEnded() {
    // A dialog closed during a call that no screen change wraps: the screen
    // becomes active again now that the call is over.
    if (m_switchDepth == 0 && m_activationPending) {
        m_activationPending = false;
        ActivateScreenAgain();
    }
}

void CMainFrame::TakeBackActivation() {
    // Without a window manager nothing activates the window when a dialog
    // over it closes: the X focus falls back to the root window and no widget
    // of the program has the focus. With one, the request is granted later;
    // either way keys reach the screen's focused control meanwhile.
    if (isVisible() && !isActiveWindow()) {
        activateWindow();
    }
}

void CMainFrame::ActivateScreenAgain() {
    if (CFormView* screen = m_screens.current()) {
        screen->Activate();
        // After a dialog the next scan goes where the screen waits for it.
        screen->RestoreInputFocus();
        RaiseKeyboardForField();
    }
}

void CMainFrame::RaiseKeyboardForField() {
    // After a dialog the operator types again where the focus is; a device set
    // to use the on-screen keyboard gets it back there, as when the field was
    // first entered.
    const CFormView* screen = m_screens.current();
    if (m_doc.showScreenKeyboard != "Y" || screen == nullptr) {
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(focusWidget());
    if (edit != nullptr && screen->isAncestorOf(edit) && edit->isEnabled() && !edit->isReadOnly()) {
        m_inputPanel->SetShown(true);
    }
}

void CMainFrame::ShowAbout() {
    CAboutDlg about(this);
    about.SetTexts(Translate("lblZEVHO"), Translate("lblVersion"));
    m_modalRunner(about);
    ModalClosed();
}

void CMainFrame::LayoutBottomBar(CFormView& screen, const std::array<int, 6>& buttons,
                                 int statusStripId) {
    QWidget* status = screen.Control(statusStripId);
    if (auto* styled = dynamic_cast<IStyleable*>(status)) {
        styled->SetBackColour(palette().color(QPalette::Button));
    }
    screen.setGeometry(0, 0, m_screenWidth, m_screenHeight);
    if (status != nullptr) {
        // The strip is the plain ground of the button bar; the placeholder
        // text of its template would show between the buttons.
        screen.SetControlText(statusStripId, "");
    }
    PlaceBottomBar(screen, buttons, statusStripId);
}

void CMainFrame::PlaceBottomBar(CFormView& screen, const std::array<int, 6>& buttons,
                                int statusStripId) {
    constexpr int content = AppConstants::nContentHeight;
    if (QWidget* status = screen.Control(statusStripId)) {
        status->setGeometry(0, content, m_screenWidth, m_client->height() - content);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] <= 0) {
            continue;
        }
        if (QWidget* button = screen.Control(buttons[i])) {
            button->setGeometry(1 + (38 + 2) * static_cast<int>(i), content + 3, 38, 38);
            button->raise();
        }
    }
    if (QWidget* title = screen.Control(CFormView::kTitleLabel)) {
        title->setGeometry(0, 0, m_screenWidth, kTitleHeight);
    }
}

void CMainFrame::FitToKeyboard(CFormView& screen) {
    constexpr int content = AppConstants::nContentHeight;
    // The bottom bar goes back to its own place first; with the keyboard up it
    // then moves onto the keyboard's upper edge.
    screen.move(0, 0);
    if (screen.StatusStripId() != -1) {
        PlaceBottomBar(screen, screen.BottomBarButtons(), screen.StatusStripId());
    }
    // Other controls that stand in the bar (a count beside the buttons) went
    // up with it; they come back by what they moved.
    for (const auto& [id, control] : screen.Controls()) {
        const QVariant moved = control->property("barShift");
        if (moved.isValid()) {
            control->move(control->x(), control->y() + moved.toInt());
            control->setProperty("barShift", QVariant());
        }
    }
    if (!m_inputPanel->isShown()) {
        return;
    }
    const bool hasBar = screen.StatusStripId() != -1;
    const int barHeight = hasBar ? m_client->height() - content : 0;
    const int barTop = m_inputPanel->y() - barHeight;
    // The screen scrolls up just so far that the focused control stands whole
    // above the bar.
    int offset = 0;
    // The window's focus: it stays while a menu or dialog has the activation.
    QWidget* focus = focusWidget();
    const auto& bar = screen.BottomBarButtons();
    // A focused button of the bar moves with the bar and scrolls nothing.
    const bool inBar =
        focus != nullptr &&
        std::find(bar.begin(), bar.end(), TemplateBuilder::ControlId(focus)) != bar.end();
    if (focus != nullptr && focus != &screen && !inBar && screen.isAncestorOf(focus)) {
        const QRect place(focus->mapTo(&screen, QPoint(0, 0)), focus->size());
        offset = std::clamp(place.bottom() + 3 - barTop, 0, std::max(0, place.top() - 2));
    }
    screen.move(0, -offset);
    if (!hasBar) {
        return;
    }
    const int shift = content - (barTop + offset);
    if (QWidget* status = screen.Control(screen.StatusStripId())) {
        status->move(status->x(), status->y() - shift);
        status->raise();
    }
    for (const int id : screen.BottomBarButtons()) {
        if (QWidget* button = id > 0 ? screen.Control(id) : nullptr) {
            button->move(button->x(), button->y() - shift);
            button->raise();
        }
    }
    for (const auto& [id, control] : screen.Controls()) {
        const bool ofBar =
            id == screen.StatusStripId() || std::find(bar.begin(), bar.end(), id) != bar.end();
        if (!ofBar && control->y() >= content) {
            control->move(control->x(), control->y() - shift);
            control->setProperty("barShift", shift);
            control->raise();
        }
    }
}

void CMainFrame::SetInputPanel(InputPanelRequest request) {
    m_inputPanel->SetShown(request == InputPanelRequest::Raise);
}

bool CMainFrame::SaveSettings() {
    if (auto* screen = dynamic_cast<ISettingsSaver*>(m_screens.current())) {
        return screen->SaveSettings();
    }
    return true;
}

void CMainFrame::StoreStockAreaSelection() {
    if (auto* screen = dynamic_cast<IStockAreaSelection*>(m_screens.current())) {
        screen->StoreStockAreaSelection();
    }
}

void CMainFrame::StorePickedQuantity() {
    if (auto* screen = dynamic_cast<IConfirmPicking*>(m_screens.current())) {
        screen->StorePickedQuantity();
    }
}

bool CMainFrame::IsPickListFinished() {
    auto* screen = dynamic_cast<IConfirmPicking*>(m_screens.current());
    return screen != nullptr && screen->IsPickListFinished();
}

void CMainFrame::RefreshPickLine() {
    if (auto* screen = dynamic_cast<IConfirmPicking*>(m_screens.current())) {
        screen->RefreshPickLine();
    }
}

void CMainFrame::ShowPickLineInstructions() {
    if (auto* screen = dynamic_cast<IConfirmPicking*>(m_screens.current())) {
        screen->ShowPickLineInstructions();
    }
}

void CMainFrame::CancelPicking() {
    if (auto* screen = dynamic_cast<IConfirmPicking*>(m_screens.current())) {
        screen->CancelPicking();
    }
}

bool CMainFrame::CreateScreen(ScreenNumber screen) {
    if (!m_screenFactory) {
        return false;
    }
    std::unique_ptr<CFormView> created = m_screenFactory(screen, *this);
    if (!created) {
        return false;
    }
    created->setParent(m_client);
    created->hide();
    m_screens.Adopt(std::move(created));
    return true;
}

void CMainFrame::ShowCreatedScreen() {
    if (!m_screens.PromoteCreated()) {
        return;
    }
    CFormView& screen = *m_screens.current();
    screen.show();
    screen.raise();
    m_inputPanel->raise();
    screen.setFocus(Qt::OtherFocusReason);
    screen.InitialUpdate();
    screen.Activate();
    // A screen opens with its input focused, so the first scan or arrow key
    // lands.
    screen.RestoreInputFocus();
    ShowOutcome(screen);
    m_client->update();
}

void CMainFrame::ShowOutcome(CFormView& screen) {
    if (m_doc.outcomeKey.empty()) {
        return;
    }
    const std::string text = Translate(m_doc.outcomeKey);
    m_doc.outcomeKey.clear();
    ShowBarNote(screen, text, QColor(0, 100, 0));
}

void CMainFrame::ShowScanNotTaken() {
    m_dialogs->PlayCue(Cue::Refused);
    NoteScanNotTaken();
}

void CMainFrame::NoteScanNotTaken() {
    const std::string note = Translate("msgScanNotTaken");
    CFormView* screen = m_screens.current();
    // Beside the bar's buttons where they leave room, else in the title strip.
    if (screen == nullptr || !ShowBarNote(*screen, note, QColor(200, 0, 0))) {
        m_titleStrip->ShowNote(QString::fromStdString(note));
    }
}

void CMainFrame::RestoreScreenInput() {
    if (CFormView* screen = m_screens.current()) {
        screen->RestoreInputFocus();
    }
}

void CMainFrame::ShowBusy(bool busy) {
    m_titleStrip->SetBusy(busy);
}

bool CMainFrame::ShowBarNote(CFormView& screen, const std::string& text, const QColor& colour) {
    auto* strip = qobject_cast<QLabel*>(screen.Control(screen.StatusStripId()));
    if (strip == nullptr) {
        return false;
    }
    // The text stands in the bottom bar beside the screen's buttons; a screen
    // whose buttons fill the bar has no room for it.
    int used = 0;
    const std::array<int, 6>& buttons = screen.BottomBarButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] > 0) {
            used = static_cast<int>(i) + 1;
        }
    }
    const int left = 3 + 40 * used;
    if (m_screenWidth - left < 80) {
        return false;
    }
    strip->setContentsMargins(left, 2, 3, 2);
    strip->setWordWrap(true);
    strip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (auto* styled = dynamic_cast<IStyleable*>(strip)) {
        styled->SetTextColour(colour);
    }
    strip->setText(QString::fromStdString(text));
    return true;
}

void CMainFrame::DestroyOldScreen() {
    m_screens.RetireOld();
}

bool CMainFrame::HandleNavigationKey(QKeyEvent& event) {
    if (CFormView* screen = m_screens.current();
        screen != nullptr && (screen->RefusesScanKey(event) || screen->PreTranslateKey(event))) {
        return true;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        SwitchScreen(NavigationCommand::kForward);
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Left:
        SwitchScreen(NavigationCommand::kBack);
        return true;
    default:
        return false;
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    // A key the focused control ignores travels on to its parents; it is
    // pre-translated once, at the control it was meant for.
    QWidget* focus = focusWidget();
    if (widget != (focus != nullptr ? focus : this)) {
        return false;
    }
    return HandleNavigationKey(*static_cast<QKeyEvent*>(event));
}

void CMainFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) {
            // A dialog of ours over the window reports its own closing.
            m_lostActivation = QApplication::activeModalWidget() == nullptr &&
                               QApplication::activePopupWidget() == nullptr;
        } else if (m_lostActivation) {
            m_lostActivation = false;
            ActivateScreenAgain();
        }
    }
}

} // namespace harvo
