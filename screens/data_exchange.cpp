/*
 * Copies each bound value between a screen's member and its control, one way per exchange; when no
 * fitting control has the id, the value stays as it was.
 */
#include "screens/data_exchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "screens/form_view.h"

namespace harvo {

void CDataExchange::Text(int id, std::string& value) {
    QWidget* control = m_view.Control(id);
    if (control == nullptr) {
        return;
    }
    if (!saving()) {
        m_view.SetControlText(id, value);
        return;
    }
    value = m_view.ControlText(id);
}

void CDataExchange::Check(int id, bool& value) {
    auto* button = m_view.ControlAs<QAbstractButton>(id);
    if (button == nullptr) {
        return;
    }
    if (saving()) {
        value = button->isChecked();
    } else {
        button->setChecked(value);
    }
}

void CDataExchange::Index(int id, int& value) {
    if (auto* combo = m_view.ControlAs<QComboBox>(id)) {
        if (saving()) {
            value = combo->currentIndex();
        } else {
            // Here -1 deselects, the same number currentIndex gives when nothing is chosen.
            combo->setCurrentIndex(value);
        }
        return;
    }
    if (auto* list = m_view.ControlAs<QTreeWidget>(id)) {
        if (saving()) {
            const QModelIndex current = list->currentIndex();
            // The current row can outlive its selection, since clearSelection leaves it in place,
            // so only a row still selected counts.
            value = list->selectionModel()->isSelected(current) ? current.row() : -1;
        } else if (value >= 0 && value < list->topLevelItemCount()) {
            // With three rows, 0 to 2 select a row, while -1 or a stale 3 clears the selection.
            list->setCurrentItem(list->topLevelItem(value));
        } else {
            list->clearSelection();
        }
    }
}

} // namespace harvo
