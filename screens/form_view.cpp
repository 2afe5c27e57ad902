/*
 * Turns a dialog template into live controls and routes their clicks, keys and focus changes to
 * the screen built on it. A click runs through OnCommand to the action listed in
 * SetButtonCommands. Focus events arrive in eventFilter, which sorts real moves from returns and
 * hands them to InputFocusIn or InputFocusOut before the screen's own hooks. These share
 * m_inputFields and m_lastInputField with RestoreInputFocus, so a field has to be registered
 * before the rules for keyboard and clearing apply to it. Key refusal carries its state from one
 * key to the next in m_refused.
 */
#include "screens/form_view.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "controls/to_q_string.h"
#include "screens/screen_frame.h"
#include "screens/shown_text.h"
#include "shell/document/harvo_doc.h"
#include "storage/translation_table.h"

namespace harvo {

CFormView::CFormView(IScreenFrame& frame, const DialogTemplate& dialogTemplate, QWidget* parent)
    : QWidget(parent), m_frame(frame) {
    // A child widget does not paint its palette's window colour by itself; without this the white
    // set below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    resize(DialogUnitsToPixels(dialogTemplate.width), DialogUnitsToPixels(dialogTemplate.height));
    // The loops below look controls up in m_controls, so the build has to come first.
    m_controls = TemplateBuilder::Build(dialogTemplate, *this);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        // A font height of 0 means the template row names no font, and the control keeps the style
        // the builder gave it.
        if (control.font.height > 0) {
            ApplyPlainStyle(*StyledControl(control.id), control.font.height, control.font.weight);
        }
    }
    for (const auto& [id, control] : m_controls) {
        control->installEventFilter(this);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // A tap on a button leaves the focus where the operator scans.
            button->setFocusPolicy(Qt::TabFocus);
            // The id is copied for the lambda, which runs long after this loop has ended.
            // OnCommand converts the listed ids to unsigned in the same way, so both sides compare
            // equal.
            const unsigned command = static_cast<unsigned>(id);
            connect(button, &QAbstractButton::clicked, this,
                    [this, command] { OnCommand(command); });
        }
    }
}

CFormView::~CFormView() = default;

CHarvoDoc& CFormView::Document() const {
    return m_frame.Document();
}

QWidget* CFormView::Control(int id) const {
    const auto it = m_controls.find(id);
    // An unknown id gives nullptr. StyledControl and IconButton pass it on, since a cast of null
    // is null, so their callers must test the result or be sure of the template.
    return it == m_controls.end() ? nullptr : it->second;
}

IStyleable* CFormView::StyledControl(int id) const {
    return dynamic_cast<IStyleable*>(Control(id));
}

CIconButton* CFormView::IconButton(int id) const {
    return qobject_cast<CIconButton*>(Control(id));
}

void CFormView::SetControlText(int id, const std::string& text) {
    // Each cast below fails on null, so an unknown id, or a control of another kind, is passed
    // over silently.
    QWidget* control = Control(id);
    // Labels and buttons show answer texts; they get no more than they can
    // show. Fields keep what the operator may edit whole.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ShownText(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(ToQString(text));
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
        multi->setPlainText(ToQString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ShownText(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // findText gives -1 for a text that is not in the list, and index -1 leaves the combo box
        // with nothing selected.
        combo->setCurrentIndex(combo->findText(ToQString(text)));
    }
}

std::string CFormView::ControlText(int id) const {
    QWidget* control = Control(id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // This is the text as shown, which can be shorter than what SetControlText was given,
        // because that went through ShownText.
        value = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        value = edit->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
        value = multi->toPlainText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        value = button->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        value = combo->currentText();
    }
    // An unknown id or another kind of control ends here with an empty string; other text comes
    // back as UTF-8.
    return value.toStdString();
}

void CFormView::UpdateData(DataDirection direction) {
    // The exchange object lives for this one pass and carries the direction, so a single
    // DoDataExchange list serves both ways.
    CDataExchange exchange(*this, direction);
    DoDataExchange(exchange);
}

void CFormView::DoDataExchange(CDataExchange&) {}

void CFormView::InitialUpdate() {
    if (m_initialised) {
        return;
    }
    // Set before the hook runs, so a nested call from inside OnInitialUpdate returns at once
    // instead of repeating the set-up.
    m_initialised = true;
    OnInitialUpdate();
    TemplateBuilder::FitLabelsToFonts(*this);
}

void CFormView::Activate() {
    OnActivateView();
    // Fitted after the hook, because the hook may change captions and fonts, as the start screen's
    // does.
    TemplateBuilder::FitLabelsToFonts(*this);
}

void CFormView::SetButtonCommands(std::vector<ButtonCommand> commands) {
    // The new list replaces the old one whole; a second call has to name the earlier buttons
    // again.
    m_buttonCommands = std::move(commands);
}

void CFormView::SetCaptions(std::initializer_list<Caption> captions) {
    const TranslationTable& language = Document().language;
    for (const Caption& caption : captions) {
        // The language is read at the time of the call, so after a change of language the captions
        // stay old until this runs again.
        SetControlText(caption.id, Translate(language, caption.key));
    }
}

bool CFormView::OnCommand(unsigned command) {
    const auto it = std::find_if(m_buttonCommands.begin(), m_buttonCommands.end(),
                                 [command](const ButtonCommand& entry) {
                                     return static_cast<unsigned>(entry.button) == command;
                                 });
    // Not an error: false tells the caller that the command is not one of this screen's buttons.
    // If an id is listed twice, the first entry wins.
    if (it == m_buttonCommands.end()) {
        return false;
    }
    // The action must not call SetButtonCommands, which would destroy the function while it is
    // running.
    it->action();
    return true;
}

bool CFormView::HandlesCommand(unsigned command) const {
    return std::any_of(m_buttonCommands.begin(), m_buttonCommands.end(),
                       [command](const ButtonCommand& entry) {
                           return static_cast<unsigned>(entry.button) == command;
                       });
}

bool CFormView::PreTranslateKey(QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The id may be -1 when no control of this screen has the focus; overrides of both hooks
        // have to expect it.
        return OnEnterKey(FocusedControlId());
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return OnArrowKey(event.key(), FocusedControlId());
    default:
        return false;
    }
}

bool CFormView::OnEnterKey(int) {
    return false;
}

bool CFormView::OnArrowKey(int, int) {
    return false;
}

bool CFormView::LeftArrowPresses(unsigned backButton, int key) {
    if (key == Qt::Key_Left) {
        // The result is ignored: Left counts as taken even if the button has no action listed, so
        // the frame does not navigate back as well.
        OnCommand(backButton);
        return true;
    }
    return key == Qt::Key_Right;
}

void CFormView::OnKeyboardChanged() {
    m_frame.FitToKeyboard(*this);
}

void CFormView::OnFocusIn(int) {}

void CFormView::OnFocusOut(int) {}

void CFormView::LayoutBottomBar(std::initializer_list<BottomBarButton> buttons) {
    // Cleared first, so that a second layout with fewer buttons leaves no old ids behind; 0 stands
    // for a free place.
    m_bottomBar = {};
    std::size_t place = 0;
    for (const BottomBarButton& button : buttons) {
        // The result is used unchecked, so each id must name an icon button of the template.
        IconButton(button.id)->LoadIcons(button.icons.normal, button.icons.pressed,
                                         button.icons.disabled);
        // The bar has six places. A button beyond the sixth gets its pictures but no place.
        if (place < m_bottomBar.size()) {
            m_bottomBar[place++] = button.id;
        }
    }
    m_statusStripId = kStatusStrip;
    m_frame.LayoutBottomBar(*this, m_bottomBar, m_statusStripId);
}

int CFormView::FocusedControlId() const {
    // Not QApplication::focusWidget(): that is empty while the window is not
    // active, which without a window manager is the case after every dialog
    // until the window is activated again, and keys still reach the window's
    // focus widget meanwhile.
    for (QWidget* widget = window()->focusWidget(); widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
        // The focus can sit on an inner part, such as the line edit of an editable combo box, so
        // the walk goes up through the parents. Comparing with the map makes sure the id belongs
        // to a control of this form and not to a nested widget that happens to carry the same
        // number.
        if (const int id = TemplateBuilder::ControlId(widget); id != -1 && Control(id) == widget) {
            return id;
        }
    }
    return -1;
}

CScanField* CFormView::AddScanField(int id, CScanField::Marking marking,
                                    CScanField::Content content) {
    // The id must name a line edit of the template, because the pointer is dereferenced below.
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    m_inputFields[id] = InputKind::Scan;
    m_inputOrder.push_back(id);
    auto* field = new CScanField(m_frame, *edit, marking);
    if (content == CScanField::Content::Digits) {
        // RefusesKey looks here to tell which fields take digits alone; a field registered with
        // Content::Any is absent and accepts other characters.
        m_digitFields[id] = field;
    }
    return field;
}

void CFormView::AddTextField(int id) {
    m_inputFields[id] = InputKind::Text;
    m_inputOrder.push_back(id);
}

bool CFormView::CanTakeFocus(int id) const {
    const QWidget* control = Control(id);
    // Visibility is asked relative to this form, so a control still counts while the form itself
    // is not on show yet.
    return control != nullptr && control->isVisibleTo(this) && control->isEnabled() &&
           control->focusPolicy() != Qt::NoFocus;
}

int CFormView::InputFieldId() const {
    // The last field may have been hidden or disabled since it had the focus; then the order of
    // registration decides.
    if (m_lastInputField != -1 && CanTakeFocus(m_lastInputField)) {
        return m_lastInputField;
    }
    for (const int id : m_inputOrder) {
        if (CanTakeFocus(id)) {
            return id;
        }
    }
    return -1;
}

void CFormView::RestoreInputFocus() {
    const int focused = FocusedControlId();
    const QWidget* control = focused == -1 ? nullptr : Control(focused);
    // A list or drop-down counts as input although it is not registered, so the operator's place
    // in it is kept. A focused button does not count, and the focus goes back to a field.
    const bool input = m_inputFields.count(focused) != 0 ||
                       qobject_cast<const QComboBox*>(control) != nullptr ||
                       qobject_cast<const QAbstractItemView*>(control) != nullptr;
    if (input && CanTakeFocus(focused)) {
        // After a dialog the next scan replaces what the field shows instead
        // of joining it.
        const auto kind = m_inputFields.find(focused);
        if (kind != m_inputFields.end() && kind->second == InputKind::Scan) {
            qobject_cast<QLineEdit*>(Control(focused))->selectAll();
        }
        return;
    }
    const int id = InputFieldId();
    // InputFieldId is virtual, and an override may name a control that cannot take the focus just
    // now, hence the second check.
    if (id == -1 || !CanTakeFocus(id)) {
        return;
    }
    // Not a move into the field: what it shows, and its verdict, stay. The
    // text is selected, so the next scan replaces it.
    QWidget* target = Control(id);
    // IsFocusMove answers false for this reason, so eventFilter does not reach EnterInput and the
    // field is not cleared. Another reason, such as OtherFocusReason, would empty it.
    target->setFocus(Qt::ActiveWindowFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->selectAll();
    }
}

bool CFormView::RefusesScanKey(const QKeyEvent& key) {
    const int id = FocusedControlId();
    return id != -1 && RefusesKey(id, key);
}

bool CFormView::RefusesKey(int id, const QKeyEvent& key) {
    const auto timestamp = static_cast<std::uint64_t>(key.timestamp());
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // The first character decides. Enter carries a control character and the arrows carry no text,
    // so neither counts as text here.
    const bool text = !key.text().isEmpty() && key.text().at(0).isPrint();
    // Asked before the control is looked at, so the rest of a refused scan is dropped even if the
    // focus has moved meanwhile.
    if (m_refused.Continues(timestamp)) {
        // The rest of a refused scan, its Enter too, reaches nothing.
        m_refused.Note(timestamp, text, enter);
        return true;
    }
    m_refused.End();
    QWidget* control = Control(id);
    if (const auto digits = m_digitFields.find(id); digits != m_digitFields.end()) {
        // For the scan 12A4 and Enter, 1 and 2 pass here and reach the field. A is refused and
        // noted, and RefuseScan deals with the field; 4 and Enter are then caught by the check at
        // the top while the burst continues. Keys without printable text, such as Backspace, pass.
        if (!text || key.text().at(0).isDigit()) {
            return false;
        }
        // Refused whole: the digits of the scan typed so far go too.
        m_refused.Note(timestamp, true, false);
        digits->second->RefuseScan();
        return true;
    }
    const bool list = qobject_cast<QComboBox*>(control) != nullptr ||
                      qobject_cast<QAbstractItemView*>(control) != nullptr;
    // Space still opens a drop-down list.
    if (!list || !text || key.key() == Qt::Key_Space) {
        return false;
    }
    // A list chooses no row by the characters of a scan.
    if (!m_refused.Continues(timestamp)) {
        m_frame.ShowScanNotTaken();
    }
    // Noting the key lets the check at the top drop the characters that follow in the same burst,
    // without a further message.
    m_refused.Note(timestamp, true, false);
    return true;
}

bool CFormView::KeyboardWanted() const {
    // Exactly a capital "Y" asks for the keyboard; an empty or any other value means no.
    return Document().showScreenKeyboard == "Y";
}

void CFormView::FocusInput(int id) {
    QWidget* field = Control(id);
    if (field == nullptr || window()->focusWidget() == field) {
        return;
    }
    // A window that is not active sends no focus events; the move into the
    // field is the same move all the same.
    const bool silent = !window()->isActiveWindow();
    field->setFocus(Qt::OtherFocusReason);
    // In an active window setFocus sends a FocusIn event, and eventFilter calls EnterInput from
    // there; calling it here too would enter the field twice.
    if (silent) {
        EnterInput(id);
    }
}

void CFormView::EnterInput(int id) {
    const auto it = m_inputFields.find(id);
    if (it == m_inputFields.end()) {
        return;
    }
    if (KeyboardWanted()) {
        m_frame.SetInputPanel(InputPanelRequest::Raise);
    }
    // A text field skips this and keeps its content. The cast relies on AddScanField having
    // accepted a line edit for this id.
    if (it->second == InputKind::Scan) {
        qobject_cast<QLineEdit*>(Control(id))->clear();
    }
}

void CFormView::InputFocusIn(int id, bool move) {
    if (move) {
        EnterInput(id);
        return;
    }
    // Back from a dialog or a menu: the keyboard a question lowered comes up
    // again over a scan field, and the value stays.
    const auto it = m_inputFields.find(id);
    if (it != m_inputFields.end() && it->second == InputKind::Scan && KeyboardWanted()) {
        m_frame.SetInputPanel(InputPanelRequest::Raise);
    }
}

void CFormView::InputFocusOut(int id) {
    // Only a move to another control lowers the keyboard. Focus that goes
    // nowhere is the screen being hidden or destroyed, or the window closing:
    // no step of the operator's, and the keyboard stays as it is.
    if (m_inputFields.count(id) != 0 && QApplication::focusWidget() != nullptr) {
        m_frame.SetInputPanel(InputPanelRequest::Lower);
    }
}

bool CFormView::IsFocusMove(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    // Mouse, Tab, shortcut and OtherFocusReason all land here, so a plain setFocus() from code
    // counts as a real move.
    default:
        return true;
    }
}

bool CFormView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const int id = TemplateBuilder::ControlId(qobject_cast<QWidget*>(watched));
        const bool move = IsFocusMove(static_cast<QFocusEvent*>(event)->reason());
        if (id != -1 && event->type() == QEvent::FocusIn) {
            if (m_inputFields.count(id) != 0) {
                // Remembered for returns as well as for moves, so InputFieldId can find the field
                // after a dialog.
                m_lastInputField = id;
            }
            // Runs before OnFocusIn: a scan field is already empty when the screen's hook runs,
            // and text the hook sets is kept.
            InputFocusIn(id, move);
            if (move) {
                OnFocusIn(id);
            }
        } else if (id != -1 && move) {
            InputFocusOut(id);
            OnFocusOut(id);
        }
    }
    // The base answer is false, so the control still receives the event; returning true would keep
    // it from ever showing its focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace harvo
